#include "link/reply_dispatch.h"

#include <algorithm>
#include <optional>

#include "core/str_printf.h"
#include "link/commands.h"
#include "link/firmware_upgrade.h"
#include "link/frame.h"
#include "link/identity.h"
#include "link/little_endian.h"
#include "link/reply_handlers.h"
#include "link/result_texts.h"
#include "link/status_report.h"
#include "link/unit_report.h"
#include "link/unit_states.h"

namespace tarvek {

namespace {

// Units acknowledge the off-line start in either of two ways: a frame whose first byte is 0xFA,
// or a reply that echoes the command's own code (0x8A) with its result. Others send nothing and
// go straight to their status reports. The menu's start closes every port and reopens it without
// a search, so the acknowledgement arrives at the search's handler, where it must not read as a
// failed identification; after a download it may arrive behind the next command.
constexpr uint8_t kOfflineAckCode = 0xFA;
constexpr int16_t kConnectedTimeout = 500;

using Handler = void (*)(const OperationContext&, const Reply&, int);

Handler HandlerOf(uint8_t state, int unit) {
  switch (state) {
    case unit_state::kJobHeader:
      return OnJobHeaderReply;
    case unit_state::kDriverDownload:
      return OnDriverReply;
    case unit_state::kFlashDownload:
      return OnFlashDownloadReply;
    case unit_state::kEepDownload:
      return OnEepDownloadReply;
    case unit_state::kBlankCheck:
      return OnBlankCheckReply;
    case unit_state::kErase:
      return OnEraseReply;
    case unit_state::kProgFlash:
      return OnProgFlashReply;
    case unit_state::kProgEep:
      return OnProgEepReply;
    case unit_state::kWriteBmi:
      return OnWriteBmiReply;
    case unit_state::kVerifyFlash:
      return OnVerifyFlashReply;
    case unit_state::kVerifyEep:
      return OnVerifyEepReply;
    case unit_state::kReadFlash:
      return OnReadFlashReply;
    case unit_state::kReadEep:
      return OnReadEepReply;
    case unit_state::kReadChecksum:
      return OnReadChecksumReply;
    case unit_state::kVerifyChecksum:
      return OnVerifyChecksumReply;
    case unit_state::kReadBmi:
      return OnReadBmiReply;
    case unit_state::kReadChipInfo:
      return unit == 0 ? OnChipInfoReply : nullptr;
    case unit_state::kReadAddress:
      return unit == 0 ? OnReadAddressReply : nullptr;
    case unit_state::kFirmwareUpgrade:
      return [](const OperationContext& ctx, const Reply& reply, int u) {
        OnFirmwareReply(ctx, reply.result, u);
      };
    default:
      return nullptr;
  }
}

// Decodes the unit's frame into its CmdRecord; the decoded length, or nothing for a frame that
// does not decode.
std::optional<size_t> DecodeUnitFrame(const OperationContext& ctx, int unit, size_t frameLen) {
  auto frame = std::span<uint8_t>(ctx.link.RxFrameBuf[unit]);
  size_t srcLen = std::min(frameLen, frame.size());
  size_t decodedLen = 0;
  if (DecodeFrame(frame, ctx.link.CmdRecord[unit], decodedLen, srcLen) != kFrameOk) {
    return std::nullopt;
  }
  return decodedLen;
}

// The payload the length field announces, cut to what the frame brought before its check word.
std::span<const uint8_t> PayloadOf(std::span<const uint8_t> record, size_t decodedLen) {
  if (decodedLen < kFrameHeaderSize + kCheckWordSize) return {};
  const size_t arrived = decodedLen - kFrameHeaderSize - kCheckWordSize;
  const size_t announced = GetU16(record, kPacketLengthOffset);
  return record.subspan(kPacketPayloadOffset, std::min(arrived, announced));
}

// True for an acknowledgement of the off-line start, which answers no other command: a connected
// unit sends it after its download, and it may arrive when the next command is already out.
// A unit that refuses to start (no job downloaded) says why; one that started says nothing.
bool TakeOfflineAck(const OperationContext& ctx, size_t decodedLen, int unit) {
  const auto record = std::span<const uint8_t>(ctx.link.CmdRecord[unit]);
  if (record[kPacketCodeOffset] == kOfflineAckCode) return true;
  if (record[kPacketCodeOffset] != kCmdStartOffline) return false;
  const uint8_t r = CheckReply(record, decodedLen);
  if (!IsSuccessCode(r)) LogUnitLine(ctx, ResultText(r), unit);
  return true;
}

void ConnectUnit(const OperationContext& ctx, const std::string& text, int unit) {
  ++ctx.units.FoundCount;
  ctx.link.UnitConnected[unit] = 1;
  ctx.link.UnitState[unit] = kUnitIdle;
  ctx.link.UnitTimeout[unit] = kConnectedTimeout;
  ctx.link.UnitIdentity[unit] = text;
  ctx.op.ShowDeviceInfo(text);
  LogUnitLine(ctx, StrPrintf("找到设备：%s!", text.c_str()), unit);
}

}  // namespace

void DispatchReply(const OperationContext& ctx, int unit, size_t frameLen) {
  if (!ValidPort(unit)) return;
  const auto decodedLen = DecodeUnitFrame(ctx, unit, frameLen);
  if (!decodedLen) {
    ReportResult(ctx, kPacketError, unit);  // ends the operation as failed
    return;
  }
  const auto record = std::span<const uint8_t>(ctx.link.CmdRecord[unit]);
  const uint8_t r = CheckReply(record, *decodedLen);
  if (record[kPacketCodeOffset] == kStatusReportCode) {
    HandleStatusReport(ctx, *decodedLen, unit);
    return;
  }
  if (TakeOfflineAck(ctx, *decodedLen, unit)) return;
  const Handler handler = HandlerOf(ctx.link.UnitState[unit], unit);
  if (handler == nullptr) return;
  handler(ctx, Reply{r, PayloadOf(record, *decodedLen)}, unit);
}

void HandleSearchReply(const OperationContext& ctx, int unit, size_t frameLen) {
  if (!ValidPort(unit)) return;
  const auto decodedLen = DecodeUnitFrame(ctx, unit, frameLen);
  if (!decodedLen) return;
  const auto reply = std::span<const uint8_t>(ctx.link.CmdRecord[unit]).first(*decodedLen);
  if (reply[kPacketCodeOffset] == kStatusReportCode) {
    HandleStatusReport(ctx, *decodedLen, unit);
    return;
  }
  if (TakeOfflineAck(ctx, *decodedLen, unit)) return;

  ctx.units.UnitUpgraded[unit] = 0;  // back from a restart, whatever it says
  const IdentityResult id = ParseIdentity(reply, kProgrammerName, ctx.firmware.FwVersion);
  if (id.result == kIdentityMatch || id.result == kIdentityOutdated) {
    ConnectUnit(ctx, id.text, unit);
    if (id.result == kIdentityOutdated) StartFirmwareUpgrade(ctx, unit);
  } else if (ParseGenericIdentity(reply, kGenericProgrammerName) == kIdentityMatch) {
    StartFirmwareUpgrade(ctx, unit);
  } else {
    ctx.link.UnitConnected[unit] = 0;
    ctx.op.ShowDeviceInfo("未找到设备！");
    LogUnitLine(ctx, "未找到设备！", unit);
  }
}

void ReplyDispatcher::DispatchReply(int port, size_t frameLen) {
  tarvek::DispatchReply(ctx_, port, frameLen);
}

void ReplyDispatcher::HandleSearchReply(int port, size_t frameLen) {
  tarvek::HandleSearchReply(ctx_, port, frameLen);
}

}  // namespace tarvek
