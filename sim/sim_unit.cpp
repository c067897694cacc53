/*
 * Turns host bytes into unit replies. Feed passes bytes to the splitter, and each complete frame
 * goes through TakeFrame (decode, probe check, integrity check) and then Answer, which logs the
 * command, fires the fault plan and either acts on a fault or asks Execute for the reply. Every
 * outgoing packet enters a queue with a due tick through Send. Release moves entries only from the
 * queue's front into ready_, and Deliver hands ready_ to the sink. Tick advances time, queues
 * chatter reports and releases; off-line runs send their status reports through the same queue.
 */
#include "sim/sim_unit.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/checksums.h"
#include "link/frame.h"
#include "link/little_endian.h"
#include "sim/chip_commands.h"
#include "sim/unit_codes.h"

namespace tarvek::sim {

namespace {

// The param a fault trigger matches: the block number for firmware blocks (whose header carries
// block x 4 in byte 1 and a random word behind it), the header param for everything else.
uint16_t TriggerParam(const ReceivedPacket& command) {
  if (command.code == command::kFirmwareBlock) return static_cast<uint16_t>(command.bytes[1] / 4);
  return command.param;
}

bool IsSearchProbe(std::span<const uint8_t> decoded) {
  // Matches only when the whole decoded frame equals the prefix, with no bytes more or fewer.
  return std::equal(decoded.begin(), decoded.end(), kIdentityPrefix.begin(), kIdentityPrefix.end());
}

}  // namespace

UnitIdentity UnitIdentity::Programmer(std::string_view version) {
  return UnitIdentity{"TarvekIFN " + std::string(version)};
}

UnitIdentity UnitIdentity::Generic(std::string_view version) {
  return UnitIdentity{"TarvekXXX-XX " + std::string(version)};
}

SimUnit::SimUnit(UnitConfig config)
    : identity_(std::move(config.identity)),
      identityAfterUpgrade_(std::move(config.identityAfterUpgrade)),
      identityNul_(config.identityNul),
      restartTicks_(config.restartTicks),
      offlineAck_(config.offlineAck),
      chip_(config.chip),
      chipPresent_(config.chipPresent),
      splitter_(kMaxFrameSize),
      commandLogLimit_(config.commandLogLimit) {}

UnitStats SimUnit::Stats() const {
  UnitStats stats = stats_;
  // Taken from the splitter at each call rather than kept in stats_.
  stats.bytesDiscarded = splitter_.Discarded();
  return stats;
}

// ---- receiving --------------------------------------------------------------------------------

void SimUnit::Feed(std::span<const uint8_t> bytes) {
  splitter_.Append(bytes);
  // feeding_ stays set through nested calls, so only the outermost call clears it and delivers.
  // RunOffline also reads it to leave delivery to that call.
  const bool outer = !feeding_;
  feeding_ = true;
  while (auto frame = splitter_.Next()) TakeFrame(std::move(*frame));
  if (outer) {
    feeding_ = false;
    Deliver();
  }
}

void SimUnit::TakeFrame(std::vector<uint8_t> frame) {
  ++stats_.framesTaken;
  // A vanished unit still counts the frame, then drops it before the restart check.
  if (vanished_) return;
  if (Restarting()) {
    ++stats_.framesWhileRestarting;
    return;
  }
  std::vector<uint8_t> decoded(frame.size());
  size_t decodedLen = 0;
  size_t frameLen = frame.size();
  const uint8_t status = DecodeFrame(frame, decoded, decodedLen, frameLen);
  decoded.resize(decodedLen);

  if (status != kFrameOk) {
    // The probe is not a valid packet frame, so it can only be recognised on the decode-failure
    // path.
    if (IsSearchProbe(decoded)) {
      Answer(command::kSearchProbe, 0, decoded, nullptr);
    } else {
      ++stats_.framesUndecodable;
    }
    return;
  }
  const auto command = ReadPacket(decoded);
  // Intact means the length field accounts for every decoded byte, and the Chk16 over all bytes
  // before the check word equals the word in the last two bytes.
  const bool intact = command && command->bytes.size() == decoded.size() &&
                      Chk16(decoded, 0, static_cast<uint32_t>(decoded.size() - 3)) ==
                          GetU16(decoded, decoded.size() - 2);
  if (!intact) {
    // A unit cannot trust any field of a damaged packet but its code, which it echoes.
    ++stats_.packetErrors;
    Send(FramePacket(ResultReply(decoded[0], result::kPacketError)), 0);
    return;
  }
  Answer(command->code, TriggerParam(*command), decoded, &*command);
}

void SimUnit::Answer(uint8_t code, uint16_t param, std::span<const uint8_t> packet,
                     const ReceivedPacket* command) {
  // Logged before any fault acts, so vanished, ignored and dropped commands still appear. The
  // oldest entries go once the limit is passed.
  received_.push_back(ReceivedCommand{code, param, {packet.begin(), packet.end()}});
  while (received_.size() > commandLogLimit_) received_.pop_front();
  const std::vector<Fault> faults = faults_.Fire(code, param, OfflineMode());
  const auto has = [&faults](FaultKind kind) {
    return std::any_of(faults.begin(), faults.end(),
                       [kind](const Fault& f) { return f.kind == kind; });
  };
  // Faults apply in this order: vanish, chatter, ignore, error code; only when none of these fired
  // does the command run.
  if (has(FaultKind::kVanish)) {
    vanished_ = true;
    return;
  }
  const auto chatter = std::find_if(faults.begin(), faults.end(),
                                    [](const Fault& f) { return f.kind == FaultKind::kChatter; });
  if (chatter != faults.end()) {
    vanished_ = true;
    // A delayTicks of 0 gives period 0, which leaves the unit silent with no reports.
    chatterPeriod_ = chatter->delayTicks;
    nextChatter_ = now_ + chatterPeriod_;
    return;
  }
  if (has(FaultKind::kIgnore)) return;

  std::vector<uint8_t> reply;
  const auto error = std::find_if(faults.begin(), faults.end(),
                                  [](const Fault& f) { return f.kind == FaultKind::kErrorCode; });
  if (error != faults.end()) {
    // An error-code fault replaces execution, so the command changes nothing. The probe has no
    // parsed header and gets the code-only form.
    reply = command ? ResultReply(*command, error->errorCode) : ResultReply(code, error->errorCode);
  } else {
    reply = Execute(code, command);
  }
  // A dropped reply has already been built, so the command still took effect. An empty reply is
  // never sent.
  if (reply.empty() || has(FaultKind::kDropReply)) return;
  SendShaped(std::move(reply), faults);
}

// Frames a reply and lets the delivery faults act on it: check word, garbage, delay.
void SimUnit::SendShaped(std::vector<uint8_t> reply, const std::vector<Fault>& faults) {
  uint32_t delay = 0;
  for (const Fault& f : faults) {
    if (f.kind == FaultKind::kBadCheckWord) {
      // Inverts the last two bytes of the unframed packet; delay faults add up.
      for (size_t i = reply.size() - std::min<size_t>(2, reply.size()); i < reply.size(); ++i) {
        reply[i] = static_cast<uint8_t>(~reply[i]);
      }
    }
    if (f.kind == FaultKind::kDelayReply) delay += f.delayTicks;
  }
  std::vector<uint8_t> frame = FramePacket(reply);
  for (const Fault& f : faults) {
    if (f.kind != FaultKind::kGarbageInside) continue;
    // An offset past the end appends, and each insertion lands in the frame as left by the earlier
    // ones.
    const auto at =
        frame.begin() + static_cast<std::ptrdiff_t>(std::min(f.garbageOffset, frame.size()));
    frame.insert(at, f.garbage.begin(), f.garbage.end());
  }
  std::vector<uint8_t> before;
  for (const Fault& f : faults) {
    if (f.kind == FaultKind::kGarbageBefore)
      before.insert(before.end(), f.garbage.begin(), f.garbage.end());
  }
  frame.insert(frame.begin(), before.begin(), before.end());
  Send(std::move(frame), delay);
}

// ---- carrying out commands --------------------------------------------------------------------

std::vector<uint8_t> SimUnit::Execute(uint8_t code, const ReceivedPacket* command) {
  if (command == nullptr) return IdentityReply(identity_.text, identityNul_);  // the probe
  const ReceivedPacket& c = *command;
  // An empty socket hands the chip command a null chip.
  if (IsChipCommand(code)) return RunChipCommand(c, chipPresent_ ? &chip_ : nullptr);
  switch (code) {
    case kCmdJobHeader: {
      const uint8_t r = job_.AcceptHeader(c);
      // Only an accepted header ends off-line mode.
      if (r == result::kOk) offline_.reset();  // a new download ends off-line mode
      return ResultReply(c, r);
    }
    case kCmdDriver:
      return ResultReply(c, job_.AcceptDriver(c));
    case kCmdFlashBlock:
      return ResultReply(c, job_.AcceptFlashBlock(c));
    case kCmdEepBlock:
      return ResultReply(c, job_.AcceptEepBlock(c));
    case kCmdStartOffline:
      return StartOffline(c);
    case command::kFirmwareBlock:
      return ResultReply(c, firmware_.AcceptBlock(c));
    case command::kFirmwareFinish:
      // Never replied to, whether AcceptFinish succeeds or not.
      if (firmware_.AcceptFinish(c)) Restart();
      return {};
    default:
      return ResultReply(c, result::kUnknownCommand);
  }
}

// The unit restarts into its new firmware without answering: deaf for the restart time, then in
// normal mode with the new identity and the downloaded job kept.
void SimUnit::Restart() {
  offline_.reset();
  if (identityAfterUpgrade_) identity_ = *identityAfterUpgrade_;
  // With restartTicks 0 the end equals now_, so Restarting() is false at once.
  restartEnds_ = now_ + restartTicks_;
}

std::vector<uint8_t> SimUnit::StartOffline(const ReceivedPacket& command) {
  static constexpr std::array<uint8_t, 8> kHeader{0x8A, 0x52, 0x45, 0x53, 0x54, 0xA8, 0x02, 0x00};
  const auto bytes = command.bytes;
  // The packet's first eight bytes must equal a fixed header, and its first two payload bytes must
  // be zero.
  const bool wellFormed = std::equal(kHeader.begin(), kHeader.end(), bytes.begin()) &&
                          command.payload[0] == 0 && command.payload[1] == 0;
  uint8_t r = result::kOk;
  // A malformed packet is reported before a missing job header. Either error leaves any earlier
  // off-line mode in place.
  if (!wellFormed) {
    r = result::kPacketError;
  } else if (!job_.HasHeader()) {
    r = result::kCommandError;
  } else {
    // The programmer holds its own copy of the job, so later downloads do not change what it
    // programs.
    offline_.emplace(job_);
  }
  switch (offlineAck_) {
    case OfflineAck::kEcho:
      return ResultReply(command, r);
    case OfflineAck::kFa:
      return ResultReply(kOfflineAckCode, r);
    case OfflineAck::kNone:
      break;
  }
  // With kNone, off-line mode still starts; only the reply is left out.
  return {};
}

// ---- the socket and off-line mode -------------------------------------------------------------

void SimUnit::InsertChip() {
  chipPresent_ = true;
  if (offline_ && offline_->AutoDetect()) RunOffline();
}

void SimUnit::InsertChip(SimChip chip) {
  chip_ = std::move(chip);
  InsertChip();
}

void SimUnit::PressStartKey() {
  if (offline_ && chipPresent_) RunOffline();
}

void SimUnit::RunOffline() {
  for (auto& report : offline_->ProgramChip(chip_, faults_)) {
    // The chip is programmed and counted even while vanished; only the reports are withheld.
    if (!vanished_) Send(FramePacket(report), 0);
  }
  if (!feeding_) Deliver();
}

// ---- sending ----------------------------------------------------------------------------------

void SimUnit::Send(std::vector<uint8_t> bytes, uint32_t delay) {
  delayed_.push_back(Delayed{now_ + delay, std::move(bytes)});
  // Release pops only from the front, so a reply waits behind a delayed one. Example: A queued
  // with delay 5 at tick 0 holds back B, queued with delay 0, until tick 5.
  Release();
}

void SimUnit::Tick(uint32_t ticks) {
  now_ += ticks;
  if (chatterPeriod_ != 0) {
    constexpr uint8_t kGoodChip = 6;
    // Catches up every period that one step skipped. Example: period 10, next at 10, Tick(25) from
    // 0 queues reports due at 10 and 20 and leaves the next at 30.
    for (; nextChatter_ <= now_; nextChatter_ += chatterPeriod_) {
      // Queued directly, so chatter is sent even though it set vanished_.
      delayed_.push_back(Delayed{
          nextChatter_, FramePacket(StatusReport(status_step::kCompleted, kGoodChip, 0, 0))});
    }
  }
  Release();
  Deliver();
}

void SimUnit::Release() {
  while (!delayed_.empty() && delayed_.front().due <= now_) {
    const auto& bytes = delayed_.front().bytes;
    ready_.insert(ready_.end(), bytes.begin(), bytes.end());
    delayed_.pop_front();
  }
}

void SimUnit::SetOutputSink(OutputSink sink) {
  sink_ = std::move(sink);
  // Hands over anything already waiting.
  Deliver();
}

std::vector<uint8_t> SimUnit::TakeOutput() {
  // Only released bytes are returned; replies still held by a delay stay queued.
  return std::exchange(ready_, {});
}

void SimUnit::Deliver() {
  // The flag keeps a re-entering sink from starting a second delivery, and the loop re-checks
  // ready_ for what such a call added.
  if (delivering_ || !sink_) return;
  delivering_ = true;
  while (!ready_.empty()) {
    const std::vector<uint8_t> out = std::exchange(ready_, {});
    // Example: chunk size 4 and 10 ready bytes reach the sink as 4, 4 and 2.
    const size_t piece = chunkSize_ == 0 ? out.size() : chunkSize_;
    for (size_t at = 0; at < out.size(); at += piece) {
      sink_(std::span<const uint8_t>(out).subspan(at, std::min(piece, out.size() - at)));
    }
  }
  delivering_ = false;
}

}  // namespace tarvek::sim
