/*
 * Upgrades the firmware of every found unit, one 2 KB block at a time. DoFirmwareUpgrade loads the
 * file and calls StartFirmwareUpgrade for each unit, which sets that unit's state, counters and
 * gauge and sends block 0. Each done reply then goes through OnFirmwareReply, which sends the next
 * block or, after the last one, the finish packet. Block packets are built by hand in CmdRecord
 * with a random mask and filler, and SealAndSend seals, frames and sends them.
 */
#include "link/firmware_upgrade.h"

#include <filesystem>

#include "core/str_printf.h"
#include "link/frame.h"
#include "link/little_endian.h"
#include "link/receive_path.h"
#include "link/result_texts.h"
#include "link/unit_report.h"
#include "link/unit_states.h"

namespace tarvek {

namespace {

constexpr uint32_t kMaskRange = 65525;
constexpr uint32_t kByteRange = 255;
// The filler fills the rest of the block payload after the 2048 data bytes, and its leading bytes
// also serve as the XOR stream for those data bytes.
constexpr size_t kFillerOffset = kPacketPayloadOffset + kFwBlockBytes;
constexpr size_t kFillerSize = kFirmwareBlockPayload - kFwBlockBytes;
constexpr int16_t kUpgradeTimeout = 500;

// Unlike Finish in the command builders, this writes no length field, so the record has to carry
// it already.
bool SealAndSend(const OperationContext& ctx, int unit) {
  auto record = std::span<uint8_t>(ctx.link.CmdRecord[unit]);
  const size_t packetSize = SealPacket(record);
  if (packetSize == 0 || !ctx.link.Send) return false;
  auto& tx = ctx.link.TxFrameBuf[unit];
  const uint16_t frameLen = EncodeFrame(record, tx, packetSize);
  if (frameLen == 0) return false;
  return ctx.link.Send(unit, std::span<const uint8_t>(tx.data(), frameLen));
}

uint8_t RandomByte(const OperationContext& ctx) {
  return static_cast<uint8_t>(ctx.random.Random(kByteRange));
}

}  // namespace

bool SendFirmwareBlock(const OperationContext& ctx, uint16_t block, int unit) {
  if (!ValidPort(unit)) return false;
  const auto& image = ctx.firmware.FwImage;
  const size_t first = size_t{block} * kFwBlockBytes;
  // Block 31 starts at 63488 and fits; block 32 starts at 65536 and leaves nothing, so it is
  // refused.
  if (first > image.size() || image.size() - first < kFwBlockBytes) return false;

  auto record = std::span<uint8_t>(ctx.link.CmdRecord[unit]);
  const auto mask = static_cast<uint16_t>(ctx.random.Random(kMaskRange));
  record[0] = kCmdFirmwareBlock;
  // Block 3 gives 12, for example. The largest block that fits, 31, gives 124, so the value fits
  // in one byte.
  record[1] = static_cast<uint8_t>(block * 4);
  PutU16(record, 2, mask);
  record[4] = RandomByte(ctx);
  record[5] = RandomByte(ctx);
  PutU16(record, kPacketLengthOffset, static_cast<uint16_t>(kFirmwareBlockPayload));

  const auto filler = record.subspan(kFillerOffset, kFillerSize);
  // The filler is drawn before the data loop because that loop reads it.
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = i % 4 == 3 ? 0 : RandomByte(ctx);

  const uint8_t maskBytes[4] = {static_cast<uint8_t>(mask & 0xFF), static_cast<uint8_t>(mask >> 8),
                                static_cast<uint8_t>(mask & 0xFF), 0};
  const auto data = record.subspan(kPacketPayloadOffset, kFwBlockBytes);
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t masked =
        i % 4 == 3 ? 0 : static_cast<uint8_t>(image[first + i] ^ maskBytes[i % 4]);
    // Each byte is the image byte XOR the mask byte XOR the filler byte at the same index. With
    // image 0x12 at i = 1, mask 0xABCD and filler 0x05, this gives 0x12 ^ 0xAB ^ 0x05 = 0xBC.
    // Every fourth byte goes out as 0, since both its masked value and its filler byte are 0.
    data[i] = static_cast<uint8_t>(masked ^ filler[i]);
  }
  return SealAndSend(ctx, unit);
}

bool SendFirmwareFinish(const OperationContext& ctx, int unit) {
  if (!ValidPort(unit)) return false;
  auto record = std::span<uint8_t>(ctx.link.CmdRecord[unit]);
  // "RS" where the chip bytes usually go.
  PutFrameHeader(record, kCmdFirmwareFinish, 0x5200, 0x53, 0x00, 0x00, 2);
  record[kPacketPayloadOffset] = 0x00;
  record[kPacketPayloadOffset + 1] = 0x00;
  return SealAndSend(ctx, unit);
}

void StartFirmwareUpgrade(const OperationContext& ctx, int unit) {
  // Without a checked firmware file, nothing about the unit is changed.
  if (!ValidPort(unit) || !ctx.firmware.FirmwareFilePresent) return;
  OperationState& u = ctx.units;
  u.RescanAfterUpgrade = true;
  u.UnitUpgrading[unit] = 1;
  ctx.link.UnitConnected[unit] = 1;
  ctx.link.UnitState[unit] = unit_state::kFirmwareUpgrade;
  u.UnitGaugeAuto[unit] = 0;
  u.UnitBusy[unit] = 1;
  ctx.link.UnitTimeout[unit] = kUpgradeTimeout;
  u.UnitBlock[unit] = 0;
  u.UnitBlockTotal[unit] = static_cast<uint16_t>(FirmwareBlockCount(ctx.firmware.FwEnd));
  SetGauge(ctx, 2, u.UnitBlockTotal[unit], GaugeColour::Blue, unit);
  SetOutcome(ctx, UnitOutcome::kRunning, unit);
  LogUnitLine(ctx, StrPrintf("开始升级编程器%d的固件......", unit + 1), unit);
  // Only block 0 is sent here; each further block waits for OnFirmwareReply.
  SendFirmwareBlock(ctx, 0, unit);
}

void OnFirmwareReply(const OperationContext& ctx, uint8_t result, int unit) {
  // Any result other than done is reported and stops the chain, because no further block is sent.
  if (result != kResultDone) return ReportResult(ctx, result, unit);
  OperationState& u = ctx.units;
  SetGaugeProgress(ctx, u.Gauge[unit].progress + 1, unit);
  ++u.UnitBlock[unit];
  // With 3 blocks in total, the replies to blocks 0 and 1 send blocks 1 and 2, and the reply to
  // block 2 raises UnitBlock to 3 and finishes.
  if (u.UnitBlock[unit] < u.UnitBlockTotal[unit]) {
    SendFirmwareBlock(ctx, u.UnitBlock[unit], unit);
    return;
  }
  u.UnitUpgrading[unit] = 0;
  u.UnitUpgraded[unit] = 1;
  SendFirmwareFinish(ctx, unit);
  LogUnitLine(ctx, "编程器固件升级成功！", unit);
  EndUnitOp(ctx, kUnitOpOk, unit);
}

void DoFirmwareUpgrade(const OperationContext& ctx, FirmwareFile& firmware,
                       const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    firmware.FirmwareFilePresent = false;
    ctx.op.ShowMessage(StrPrintf("文件\"%s\"没有找到，请确认！", path.c_str()));
    return;
  }
  LoadFirmwareFile(firmware, path);
  // FoundCount is capped at kMaxUnits so the loop indexes only valid ports.
  const int found = std::min<int>(ctx.units.FoundCount, kMaxUnits);
  // A file that fails to load and an empty unit list both end here with the same message.
  if (!firmware.FirmwareFilePresent || found == 0) {
    ctx.op.ShowMessage("No Device is Connected!");
    return;
  }
  for (int unit = 0; unit < found; ++unit) {
    // Each unit's receive buffer is cleared before block 0 goes out, so that bytes left from
    // earlier traffic are not read as its reply.
    ResetReceiveBuffer(ctx.link, unit);
    StartFirmwareUpgrade(ctx, unit);
  }
}

}  // namespace tarvek
