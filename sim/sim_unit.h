#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/firmware_receiver.h"
#include "sim/frame_splitter.h"
#include "sim/offline_job.h"
#include "sim/offline_programmer.h"
#include "sim/reply_packet.h"
#include "sim/sim_chip.h"

namespace tarvek::sim {

// The text a unit answers the search probe with.
struct UnitIdentity {
  std::string text;

  // "TarvekIFN <version>", the programmer the host looks for.
  static UnitIdentity Programmer(std::string_view version = "V1.0");
  // "TarvekXXX-XX <version>", a unit that has to be upgraded before it can be used.
  static UnitIdentity Generic(std::string_view version = "V1.0");
};

// How a unit acknowledges the off-line start command: the host must take each of them.
enum class OfflineAck : uint8_t {
  kEcho,  // a result reply under the command's own code (0x8A)
  kFa,    // a result reply under the code 0xFA
  kNone,  // no reply: the unit goes straight to its status reports
};

struct UnitConfig {
  UnitIdentity identity = UnitIdentity::Programmer();
  // The identity after a completed firmware upgrade; unchanged when unset.
  std::optional<UnitIdentity> identityAfterUpgrade{};
  // False: the identification reply ends right after its text, without the NUL behind it.
  bool identityNul = true;
  // Host ticks the unit stays silent after its firmware-finish command while it restarts: every
  // frame that arrives meanwhile is lost. 0: it is back at once.
  uint32_t restartTicks = 0;
  OfflineAck offlineAck = OfflineAck::kEcho;
  ChipGeometry chip{};
  bool chipPresent = true;
  // The command log keeps this many of the latest commands, so a long-running unit stays small.
  size_t commandLogLimit = 10000;
};

// One command as the unit received it, before any fault acted on it.
struct ReceivedCommand {
  uint8_t code = 0;             // command::kSearchProbe for the probe
  uint16_t param = 0;           // as the fault triggers see it (firmware blocks: the block number)
  std::vector<uint8_t> packet;  // decoded, check word included
};

struct UnitStats {
  uint32_t framesTaken = 0;            // every complete frame that reached the unit, whatever
                                       // became of it (answered, refused, lost, ignored)
  uint32_t framesUndecodable = 0;      // bad escape or shorter than a header: no reply
  uint32_t framesWhileRestarting = 0;  // lost: the unit was restarting after an upgrade
  uint32_t packetErrors = 0;           // wrong check word or length field: answered with 0x20
  size_t bytesDiscarded = 0;           // outside any frame
};

// A simulated programmer unit with a simulated chip in its socket. It takes the host's bytes in
// any pieces, answers every command as the unit does, and sends its replies and off-line status
// reports through an output sink (or keeps them for TakeOutput). Time is host ticks, advanced by
// Tick(); nothing runs by itself and nothing sleeps.
//
// What each reply holds is documented where it is built: chip commands in chip_commands.h,
// download commands in offline_job.h, off-line runs and their status reports in
// offline_programmer.h, firmware blocks in firmware_receiver.h, the identification reply and the
// reply header in reply_packet.h. A packet whose check word or length field is wrong is answered
// with result 0x20 under its own code; a frame that does not decode is not answered.
//
// Replies go out in order: a delayed reply holds back whatever the unit sends after it, as on a
// serial line. A sink may call Feed() again from inside (a host that answers at once): the nested
// bytes are taken in and their replies delivered by the outer call, one after the other.
class SimUnit {
 public:
  using OutputSink = std::function<void(std::span<const uint8_t>)>;

  explicit SimUnit(UnitConfig config = {});
  SimUnit(const SimUnit&) = delete;
  SimUnit& operator=(const SimUnit&) = delete;

  // The link.
  void Feed(std::span<const uint8_t> bytes);
  void Tick(uint32_t ticks = 1);
  uint64_t Now() const { return now_; }
  void SetOutputSink(OutputSink sink);
  // Splits what the sink receives into pieces of at most `bytes` (0 = all that is ready at once),
  // so that a receiver's reassembly is exercised.
  void SetOutputChunkSize(size_t bytes) { chunkSize_ = bytes; }
  // Everything sent and not yet given to a sink.
  std::vector<uint8_t> TakeOutput();
  // Replies held back by a delay.
  bool HasDelayedOutput() const { return !delayed_.empty(); }

  // The socket.
  SimChip& Chip() { return chip_; }
  const SimChip& Chip() const { return chip_; }
  bool ChipPresent() const { return chipPresent_; }
  // The chip goes (back) into the socket; in off-line mode with automatic detection the unit
  // programs it at once.
  void InsertChip();
  void InsertChip(SimChip chip);
  void RemoveChip() { chipPresent_ = false; }
  // The unit's start key: runs the off-line job on the chip in the socket (for jobs without
  // automatic detection). Does nothing outside off-line mode or with an empty socket.
  void PressStartKey();

  // Configuration.
  const UnitIdentity& Identity() const { return identity_; }
  void SetIdentity(UnitIdentity identity) { identity_ = std::move(identity); }
  FaultPlan& Faults() { return faults_; }
  // The unit answers nothing from now on (unplugged, crashed).
  void Vanish() { vanished_ = true; }
  bool Vanished() const { return vanished_; }
  // Restarting after a firmware upgrade: frames are lost until the restart time has passed.
  bool Restarting() const { return now_ < restartEnds_; }

  // What the unit holds.
  const OfflineJob& Job() const { return job_; }
  bool OfflineMode() const { return offline_.has_value(); }
  const OfflineProgrammer* Offline() const { return offline_ ? &*offline_ : nullptr; }
  const FirmwareReceiver& Firmware() const { return firmware_; }
  const std::deque<ReceivedCommand>& Received() const { return received_; }
  void ClearReceived() { received_.clear(); }
  UnitStats Stats() const;

 private:
  struct Delayed {
    uint64_t due;
    std::vector<uint8_t> bytes;
  };

  void TakeFrame(std::vector<uint8_t> frame);
  void Answer(uint8_t code, uint16_t param, std::span<const uint8_t> packet,
              const ReceivedPacket* command);
  void Restart();
  void SendShaped(std::vector<uint8_t> reply, const std::vector<Fault>& faults);
  std::vector<uint8_t> Execute(uint8_t code, const ReceivedPacket* command);
  std::vector<uint8_t> StartOffline(const ReceivedPacket& command);
  void RunOffline();
  void Send(std::vector<uint8_t> bytes, uint32_t delay);
  void Release();
  void Deliver();

  UnitIdentity identity_;
  std::optional<UnitIdentity> identityAfterUpgrade_;
  bool identityNul_;
  uint32_t restartTicks_;
  uint64_t restartEnds_ = 0;
  OfflineAck offlineAck_;
  SimChip chip_;
  bool chipPresent_;
  FaultPlan faults_;
  bool vanished_ = false;
  // A chattering unit's report period in ticks (0: it does not chatter), and when the next goes.
  uint32_t chatterPeriod_ = 0;
  uint64_t nextChatter_ = 0;

  FrameSplitter splitter_;
  OfflineJob job_;
  std::optional<OfflineProgrammer> offline_;
  FirmwareReceiver firmware_;
  std::deque<ReceivedCommand> received_;
  size_t commandLogLimit_;
  UnitStats stats_;

  uint64_t now_ = 0;
  std::deque<Delayed> delayed_;
  std::vector<uint8_t> ready_;
  OutputSink sink_;
  size_t chunkSize_ = 0;
  bool feeding_ = false;
  bool delivering_ = false;
};

}  // namespace tarvek::sim
