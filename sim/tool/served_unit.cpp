/*
 * Runs one simulated unit behind a pseudo-terminal in wall-clock time. ReadHost puts the host's
 * bytes on the receive line, and Service ticks the unit up to now, feeds it each frame whose
 * closing END has come off that line, and moves its output onto the transmit line. WriteHost then
 * hands whatever has come off the transmit line to the terminal. The output sink only fills
 * produced_, so every call into the unit is followed by SendProduced or SendOfflineReports.
 * busyUntil_ is shared by program commands, read-checksums commands and off-line block reports, so
 * their hold times queue one after another.
 */
#include "sim/tool/served_unit.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "link/commands.h"
#include "link/frame.h"
#include "sim/job_settings_fields.h"
#include "sim/tool/sent_frames.h"

namespace tarvek::sim::tool {

namespace {

using std::chrono::milliseconds;

// The unit only ever looks at the commands since the last call into it.
constexpr size_t kCommandLogLimit = 64;

// The identity after an upgrade falls back to the current version when no upgrade version is
// given.
UnitConfig ConfigOf(const UnitOptions& options) {
  UnitConfig config;
  config.identity = options.generic ? UnitIdentity::Generic(options.version)
                                    : UnitIdentity::Programmer(options.version);
  config.identityAfterUpgrade =
      UnitIdentity::Programmer(options.upgradeVersion.value_or(options.version));
  config.identityNul = !options.bareIdentity;
  config.restartTicks = options.restartMs;  // a tick of a served unit is a millisecond
  config.offlineAck = options.offlineAck;
  config.chip = ChipGeometry::WithFlashKb(options.flashKb);
  config.chipPresent = options.chipPresent;
  config.commandLogLimit = kCommandLogLimit;
  return config;
}

}  // namespace

ServedUnit::ServedUnit(int number, const UnitOptions& options, LinkTiming timing, TimePoint start)
    : number_(number),
      options_(options),
      timing_(timing),
      start_(start),
      unit_(ConfigOf(options)),
      receiveLine_(timing.byteTime),
      transmitLine_(timing.byteTime),
      busyUntil_(start) {
  // Puts a chip carrying the option's read and write protection into the socket.
  unit_.Chip() = FreshChip();
  for (const Fault& fault : options.faults) unit_.Faults().Add(fault);
  for (const OfflineFault& fault : options.offlineFaults) unit_.Faults().AddOffline(fault);
  // The sink only buffers, so the caller chooses the moment at which the buffered bytes go on the
  // transmit line.
  unit_.SetOutputSink([this](std::span<const uint8_t> bytes) {
    produced_.insert(produced_.end(), bytes.begin(), bytes.end());
  });
}

SimChip ServedUnit::FreshChip() const {
  SimChip chip(ChipGeometry::WithFlashKb(options_.flashKb));
  chip.SetReadProtected(options_.readProtected);
  chip.SetWriteProtected(options_.writeProtected);
  return chip;
}

bool ServedUnit::DetectsChips() const {
  // A unit without an off-line state counts as not detecting chips.
  return unit_.Offline() != nullptr && unit_.Offline()->AutoDetect();
}

// ---- the host's side of the terminal -----------------------------------------------------------

void ServedUnit::ReadHost(TimePoint now) {
  std::array<uint8_t, 4096> buffer;
  while (true) {
    // The master is non-blocking, so the loop drains everything available and stops on EAGAIN, end
    // of file or error; every chunk read in one call is stamped with the same now.
    const ssize_t n = ::read(Master(), buffer.data(), buffer.size());
    if (n <= 0) break;
    receiveLine_.Put(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), now);
  }
}

void ServedUnit::WriteHost() {
  // Bytes sent while no program has the port open are lost, as on a real line.
  if (!terminal_.HostHasItOpen()) unwritten_.clear();
  // A short write erases only the bytes taken; EAGAIN leaves the rest for the next POLLOUT, and
  // EINTR retries at once.
  while (!unwritten_.empty()) {
    const ssize_t n = ::write(Master(), unwritten_.data(), unwritten_.size());
    if (n > 0) {
      unwritten_.erase(unwritten_.begin(), unwritten_.begin() + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN) unwritten_.clear();  // the terminal is gone
      break;
    }
  }
}

// ---- time --------------------------------------------------------------------------------------

void ServedUnit::Service(TimePoint now) {
  TickTo(now);
  SendProduced(now);  // replies that a delay held back until this tick
  while (true) {
    // Each piece ends at an END byte that has already come off the line, and the unit's output is
    // stamped with that byte's arrival time rather than now, so a late Service does not delay
    // replies.
    const auto piece = receiveLine_.TakeArrived(now, kFrameEnd);
    if (piece.bytes.empty()) break;
    unit_.Feed(piece.bytes);
    NoteProgramCommands(piece.lastAt);
    SendProduced(piece.lastAt);
  }
  const auto sent = transmitLine_.TakeArrived(now);
  unwritten_.insert(unwritten_.end(), sent.bytes.begin(), sent.bytes.end());
  WriteHost();
}

std::optional<TimePoint> ServedUnit::NextWake() const {
  std::optional<TimePoint> wake;
  const auto consider = [&wake](std::optional<TimePoint> at) {
    if (at && (!wake || *at < *wake)) wake = at;
  };
  consider(receiveLine_.NextArrivalOf(kFrameEnd));
  consider(transmitLine_.NextChunkAt(kReplyChunkGap));
  // A held reply is released only by ticking, so the unit needs a wake at its next millisecond
  // tick: with 40 ticks done, at start plus 41 ms.
  if (unit_.HasDelayedOutput()) consider(start_ + milliseconds(ticks_ + 1));
  return wake;
}

void ServedUnit::TickTo(TimePoint now) {
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - start_).count();
  // A now before start gives a target of 0 and so no ticks.
  const uint64_t target = elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
  while (ticks_ < target) {
    // Each step fits in a uint32_t, so a very large gap is split across several Tick calls.
    const auto step = static_cast<uint32_t>(std::min<uint64_t>(target - ticks_, UINT32_MAX));
    unit_.Tick(step);
    ticks_ += step;
  }
}

// A real unit answers a program command once the block is in the flash, and the read-checksums
// command once it has read every byte it sums.
void ServedUnit::NoteProgramCommands(TimePoint receivedAt) {
  // Each program or read-checksums command extends busyUntil_ from the later of its receipt and
  // the previous hold: with 4 ms per block and two program commands received at t, the holds end
  // at t+4 and t+8 ms.
  for (const ReceivedCommand& command : unit_.Received()) {
    const bool program = command.code == kCmdProgFlash || command.code == kCmdProgEep;
    const Nanoseconds reading = ChipReadTime(command);
    if (!program && reading == Nanoseconds(0)) continue;
    busyUntil_ = std::max(busyUntil_, receivedAt) + (program ? timing_.flashPerBlock : reading);
    transmitLine_.HoldUntil(busyUntil_);
  }
  // Clearing the log means the next pass sees only commands taken after this one.
  unit_.ClearReceived();
}

Nanoseconds ServedUnit::ChipReadTime(const ReceivedCommand& command) const {
  // No read time when no read rate is set, for any other command, or for a packet too short to
  // hold job settings.
  if (timing_.chipReadKbPerS == 0 || command.code != kCmdOperation ||
      command.param != kOpReadChecksum || command.packet.size() < kPacketPayloadOffset) {
    return Nanoseconds(0);
  }
  const auto settings =
      ParseJobSettings(std::span<const uint8_t>(command.packet).subspan(kPacketPayloadOffset));
  if (!settings) return Nanoseconds(0);
  const ChipGeometry& geometry = unit_.Chip().Geometry();
  // Each area counts at most the chip's own size: a 64 KB flash with no data flash at 100 KB a
  // second gives 65536 times 1e9 divided by 102400, which is 640000000 ns, or 640 ms.
  const uint64_t bytes = std::min(settings->prgDataSize, geometry.flashSize) +
                         std::min(settings->eepSize, geometry.eepSize);
  constexpr uint64_t kNanosecondsPerSecond = 1000000000;
  return Nanoseconds(static_cast<int64_t>(bytes * kNanosecondsPerSecond /
                                          (uint64_t{timing_.chipReadKbPerS} * 1024)));
}

void ServedUnit::SendProduced(TimePoint at) {
  // Bytes are counted when the unit produces them, not when the terminal takes them.
  bytesSent_ += produced_.size();
  transmitLine_.Put(produced_, at);
  produced_.clear();
}

// ---- the socket --------------------------------------------------------------------------------

void ServedUnit::InsertFreshChip(TimePoint now) {
  unit_.InsertChip(FreshChip());
  SendOfflineReports(now);
}

void ServedUnit::PressStartKey(TimePoint now) {
  unit_.PressStartKey();
  SendOfflineReports(now);
}

// An off-line run's reports come out of the unit all at once; each programmed block's report is
// held back by the block's flash time, as the real run takes it.
void ServedUnit::SendOfflineReports(TimePoint at) {
  // Each frame goes on the line at `at`, but a programmed-block report first extends the hold by
  // one flash time, so successive block reports come out one flash time apart.
  for (const SentFrame& frame : SplitSentFrames(produced_)) {
    if (frame.programmedBlock) {
      busyUntil_ = std::max(busyUntil_, at) + timing_.flashPerBlock;
      transmitLine_.HoldUntil(busyUntil_);
    }
    transmitLine_.Put(frame.bytes, at);
  }
  bytesSent_ += produced_.size();
  produced_.clear();
}

}  // namespace tarvek::sim::tool
