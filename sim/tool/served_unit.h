#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_unit.h"
#include "sim/tool/line_direction.h"
#include "sim/tool/pseudo_terminal.h"
#include "sim/tool/tool_options.h"

namespace tarvek::sim::tool {

// How the link of every served unit behaves in time.
struct LinkTiming {
  Nanoseconds byteTime{0};  // kLinkByteTime when the line is emulated, else 0
  std::chrono::milliseconds flashPerBlock{0};
  // KB a second at which the unit reads its chip for the read-checksums command; 0: at once.
  uint32_t chipReadKbPerS = 0;
};

// A reply's bytes reach the host in chunks, none later than this after it came off the line, as a
// USB serial adapter hands them on.
inline constexpr Nanoseconds kReplyChunkGap = std::chrono::milliseconds(1);

// One simulated unit served on its own pseudo-terminal, in wall-clock time.
//
// The host's bytes go on the receive line when they are read from the terminal; a frame reaches
// the unit when its closing END comes off that line. The unit's output goes on the transmit line
// when the unit produces it and is written to the terminal as it comes off (in chunks, see
// LineDirection::NextChunkAt). A program command keeps the transmit line busy for the flash time
// of one block from the moment it was received, so its reply follows that, and a read-checksums
// command the time the unit needs to read what it sums at its chip-read rate; in an off-line run
// each report of a programmed block follows the one before it by that time. The unit's ticks are
// milliseconds since `start`, so its delays are wall-clock milliseconds.
//
// The owner polls Master() for input (and for output while OutputWaiting()), calls ReadHost and
// WriteHost when it is ready, and Service whenever a moment of NextWake() has come.
class ServedUnit {
 public:
  ServedUnit(int number, const UnitOptions& options, LinkTiming timing, TimePoint start);
  ServedUnit(const ServedUnit&) = delete;
  ServedUnit& operator=(const ServedUnit&) = delete;

  int Number() const { return number_; }
  const std::string& DevicePath() const { return terminal_.DevicePath(); }
  int Master() const { return terminal_.Master(); }
  PseudoTerminal& Terminal() { return terminal_; }

  void ReadHost(TimePoint now);
  void WriteHost();
  bool OutputWaiting() const { return !unwritten_.empty(); }
  // Gives the unit what has arrived, advances its clock and writes what has come off the line.
  void Service(TimePoint now);
  std::optional<TimePoint> NextWake() const;

  // The socket. A fresh chip is blank, with the geometry and protection given on the command
  // line.
  void InsertFreshChip(TimePoint now);
  void PressStartKey(TimePoint now);
  void RemoveChip() { unit_.RemoveChip(); }
  bool OfflineMode() const { return unit_.OfflineMode(); }
  // The chip in the socket's main flash.
  std::span<const uint8_t> ChipFlash() const { return unit_.Chip().MainFlash(); }
  // What has passed the link: the frames the unit has taken from the host, and the bytes it has
  // sent (counted when it sends them, before the line carries them). A reply is sent in the same
  // step that takes its command, unless a delay holds it (HoldsReply).
  uint32_t FramesTaken() const { return unit_.Stats().framesTaken; }
  uint64_t BytesSent() const { return bytesSent_; }
  bool HoldsReply() const { return unit_.HasDelayedOutput(); }
  // The serial numbers the unit's off-line runs gave their chips (none outside off-line mode).
  std::vector<uint32_t> SerialsGiven() const {
    return unit_.Offline() != nullptr ? unit_.Offline()->SerialsGiven() : std::vector<uint32_t>{};
  }
  // An off-line run starts by itself when a chip goes in; otherwise the start key starts it.
  bool DetectsChips() const;

 private:
  SimChip FreshChip() const;
  void TickTo(TimePoint now);
  void NoteProgramCommands(TimePoint receivedAt);
  // How long the unit reads its chip before it can answer `command` (0 for every command but
  // read-checksums).
  Nanoseconds ChipReadTime(const ReceivedCommand& command) const;
  void SendProduced(TimePoint at);
  void SendOfflineReports(TimePoint at);

  int number_;
  UnitOptions options_;
  LinkTiming timing_;
  TimePoint start_;
  PseudoTerminal terminal_;
  SimUnit unit_;
  std::vector<uint8_t> produced_;  // what the unit sent during the current call into it

  LineDirection receiveLine_;
  LineDirection transmitLine_;
  TimePoint busyUntil_{};
  std::vector<uint8_t> unwritten_;  // off the line, not yet taken by the terminal
  uint64_t ticks_ = 0;
  uint64_t bytesSent_ = 0;
};

}  // namespace tarvek::sim::tool
