#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/checksum_reports.h"
#include "core/checksums.h"
#include "core/str_printf.h"
#include "link/commands.h"
#include "link/little_endian.h"
#include "link/reply_handlers.h"
#include "link/result_texts.h"
#include "link/starters.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

// Block numbers count 1 KB units; each packet carries 4 KB, so the next block is 4 further on.
constexpr uint16_t kBlockStep = kDataBlockSize / kBlockUnit;

uint32_t BlockOffset(const OperationContext& ctx, int unit) {
  return uint32_t{ctx.units.UnitBlock[unit]} * kBlockUnit;
}

void NextBlock(const OperationContext& ctx, int unit) {
  uint16_t& block = ctx.units.UnitBlock[unit];
  block = static_cast<uint16_t>(block + kBlockStep);
}

// Bytes of a block that lie inside a region of `regionSize` bytes, at most one packet's worth.
size_t BytesInRegion(uint64_t regionSize, uint32_t offset) {
  return offset >= regionSize
             ? 0
             : static_cast<size_t>(std::min<uint64_t>(regionSize - offset, kDataBlockSize));
}

// The bytes of `image` from `first`, at most `count`, cut at the image's end.
std::span<uint8_t> ImageRange(std::span<uint8_t> image, uint64_t first, size_t count) {
  if (first >= image.size()) return {};
  return image.subspan(static_cast<size_t>(first), std::min<uint64_t>(count, image.size() - first));
}

uint64_t FlashSpan(const ChipDescriptor& chip) {
  return chip.FlashEndAddr >= chip.FlashStartAddr
             ? uint64_t{chip.FlashEndAddr} - chip.FlashStartAddr + 1
             : 0;
}

// Compares the chip's bytes with the image, asking the operator at every mismatch until Abort;
// true when all compared bytes matched. `addressOf` gives the address shown for byte i.
template <typename AddressOf>
bool CompareBlock(const OperationContext& ctx, std::span<const uint8_t> expected,
                  std::span<const uint8_t> chipBytes, AddressOf addressOf, int unit) {
  bool matched = true;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == chipBytes[i]) continue;
    matched = false;
    const std::string text = StrPrintf("Chip %d: Offset Address=0x%08x,Buffer=0x%02x,Chip=0x%02x",
                                       unit + 1, addressOf(i), expected[i], chipBytes[i]);
    ctx.units.UnitAsking[unit] = 1;
    const VerifyMismatchAnswer answer = ctx.op.AskVerifyMismatch(text);
    ctx.units.UnitAsking[unit] = 0;
    if (answer == VerifyMismatchAnswer::Abort) break;
  }
  return matched;
}

// The end of a verify sequence (after the main flash without data flash, or after the data
// flash): alone it just ends; in auto program the BMI write follows when asked for.
void FinishVerify(const OperationContext& ctx, int unit) {
  if (!ctx.units.UnitAutoSeq[unit]) {
    EndUnitOp(ctx, kUnitOpOk, unit);
  } else if (ctx.job.ProgramBmi) {
    StartWriteBmi(ctx, unit);
  } else {
    LogUnitLine(ctx, "编程操作成功！", unit);
    EndUnitOp(ctx, kUnitOpOk, unit);
  }
}

// A Chk16 and the low 16 bits of the byte sum over one memory range.
struct CheckPair {
  uint16_t chk16 = 0;
  uint16_t sum16 = 0;
  bool operator==(const CheckPair&) const = default;
};

CheckPair ChecksumsOf(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  const auto last = static_cast<uint32_t>(bytes.size() - 1);
  return {Chk16(bytes, 0, last), static_cast<uint16_t>(Acc32(bytes, 0, last))};
}

// The checksums of the main flash as this unit programmed it: PrgDataSize bytes of the image from
// the flash start, with the unit's own serial number in place. Worked out from the image, not
// taken from FlashChk16: a chip read or a project may have left those describing other bytes.
CheckPair ProgrammedFlashChecksums(const OperationContext& ctx, int unit) {
  const std::span<const uint8_t> image(ctx.images.FlashImage);
  const size_t first = std::min<size_t>(ctx.chip.FlashImageOffset, image.size());
  const auto range =
      image.subspan(first, std::min<size_t>(ctx.images.PrgDataSize, image.size() - first));
  const UnitFlashPatch& patch = ctx.link.FlashPatch[unit];
  if (!patch.active) return ChecksumsOf(range);
  std::vector<uint8_t> own(range.begin(), range.end());
  ApplyFlashPatch(patch, first, own);
  return ChecksumsOf(own);
}

CheckPair ProgrammedEepChecksums(const OperationContext& ctx) {
  const std::span<const uint8_t> image(ctx.images.EepImage);
  return ChecksumsOf(image.first(std::min<size_t>(ctx.chip.EepSize, image.size())));
}

// The result line of a range whose checksums differ: the chip's pair, then the image's.
std::string ChecksumMismatchText(std::string_view memory, CheckPair chip, CheckPair image) {
  return StrPrintf("%s校验和校验错误！芯片CRC/ACC = 0x%04x/0x%04x，数据CRC/ACC = 0x%04x/0x%04x",
                   std::string(memory).c_str(), chip.chk16, chip.sum16, image.chk16, image.sum16);
}

}  // namespace

void OnVerifyChecksumReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  // The reply holds the main flash's pair and, for a job with a data flash, the data flash's
  // behind it; only what this job programmed is compared.
  const bool withEep = ctx.job.ProgramEep && ctx.chip.EepSize > 0;
  constexpr size_t kPairBytes = 4;
  if (reply.payload.size() < (withEep ? 2 : 1) * kPairBytes) {
    return ReportResult(ctx, kPacketError, unit);
  }
  const auto pairAt = [&reply](size_t offset) {
    return CheckPair{GetU16(reply.payload, offset), GetU16(reply.payload, offset + 2)};
  };
  std::vector<std::string> mismatches;
  const CheckPair flash = ProgrammedFlashChecksums(ctx, unit);
  if (pairAt(0) != flash)
    mismatches.push_back(ChecksumMismatchText("Main Flash", pairAt(0), flash));
  if (withEep) {
    const CheckPair eep = ProgrammedEepChecksums(ctx);
    if (pairAt(kPairBytes) != eep) {
      mismatches.push_back(ChecksumMismatchText("EEP Data", pairAt(kPairBytes), eep));
    }
  }
  if (!mismatches.empty()) {
    EndUnitOp(ctx, kUnitOpFailed, unit);
    for (const std::string& line : mismatches) LogUnitLine(ctx, line, unit);
    return;
  }
  LogUnitLine(ctx, "芯片校验和校验成功！", unit);
  FinishVerify(ctx, unit);
}

void OnVerifyFlashReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  const uint32_t offset = BlockOffset(ctx, unit);
  const size_t inChip = BytesInRegion(FlashSpan(ctx.chip), offset);
  const uint64_t first = uint64_t{ctx.chip.FlashImageOffset} + offset;
  // The chip is compared with what this unit programmed: the image with its own bytes in place.
  std::array<uint8_t, kDataBlockSize> own;
  const auto expected = PatchedBytes(ctx.link.FlashPatch[unit], static_cast<size_t>(first),
                                     ImageRange(ctx.images.FlashImage, first, inChip), own);
  if (reply.payload.size() < expected.size()) return ReportResult(ctx, kPacketError, unit);
  const auto addressOf = [offset](size_t i) { return static_cast<uint32_t>(offset + i); };
  if (!CompareBlock(ctx, expected, reply.payload, addressOf, unit)) {
    return ReportResult(ctx, kResultVerifyError, unit);
  }
  NextBlock(ctx, unit);
  SetGaugeProgress(ctx, ctx.units.UnitBlock[unit] + 1, unit);
  if (ctx.units.UnitBlock[unit] < ctx.units.UnitBlockTotal[unit]) {
    SendOperation(ctx.Commands(), kCmdReadFlash, ctx.units.UnitBlock[unit], unit);
    return;
  }
  LogUnitLine(ctx, "Flash数据校验成功！", unit);
  if (ctx.job.ProgramEep) {
    StartVerifyEep(ctx, unit);
  } else {
    FinishVerify(ctx, unit);
  }
}

void OnVerifyEepReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  const uint32_t offset = BlockOffset(ctx, unit);
  const size_t inChip = BytesInRegion(ctx.chip.EepSize, offset);
  const auto expected = ImageRange(ctx.images.EepImage, offset, inChip);
  if (reply.payload.size() < expected.size()) return ReportResult(ctx, kPacketError, unit);
  const uint32_t start = ctx.chip.EepStartAddr + offset;
  const auto addressOf = [start](size_t i) { return static_cast<uint32_t>(start + i); };
  if (!CompareBlock(ctx, expected, reply.payload, addressOf, unit)) {
    return ReportResult(ctx, kResultVerifyError, unit);
  }
  NextBlock(ctx, unit);
  SetGaugeProgress(ctx, ctx.units.UnitBlock[unit] + 3, unit);
  if (BlockOffset(ctx, unit) < ctx.chip.EepSize) {
    SendOperation(ctx.Commands(), kCmdReadEep, ctx.units.UnitBlock[unit], unit);
    return;
  }
  LogUnitLine(ctx, "EEP数据校验成功！", unit);
  FinishVerify(ctx, unit);
}

void OnReadFlashReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  if (reply.payload.size() < kDataBlockSize) return ReportResult(ctx, kPacketError, unit);
  const uint32_t offset = BlockOffset(ctx, unit);
  const auto target = ImageRange(ctx.images.FlashImage,
                                 uint64_t{ctx.chip.FlashImageOffset} + offset, kDataBlockSize);
  std::copy_n(reply.payload.begin(), target.size(), target.begin());
  NextBlock(ctx, unit);
  SetGaugeProgress(ctx, ctx.units.UnitBlock[unit] + 1, unit);
  if (ctx.units.UnitBlock[unit] < ctx.units.UnitBlockTotal[unit]) {
    SendOperation(ctx.Commands(), kCmdReadFlash, ctx.units.UnitBlock[unit], unit);
    return;
  }
  ctx.chip.ObjFileLoaded = true;
  EndUnitOp(ctx, kUnitOpOk, unit);
  LogUnitLine(ctx, "Main Flash读取成功！", unit);
  ReportChipFlashRead(ctx.chip, ctx.images, ctx.op);
  const uint64_t last = uint64_t{ctx.chip.FlashImageOffset} + FlashSpan(ctx.chip) - 1;
  ctx.op.FillFlashView(ctx.chip.FlashImageOffset, static_cast<uint32_t>(last));
}

void OnReadEepReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  const uint32_t offset = BlockOffset(ctx, unit);
  const size_t inChip = BytesInRegion(ctx.chip.EepSize, offset);
  if (reply.payload.size() < inChip) return ReportResult(ctx, kPacketError, unit);
  const auto target = ImageRange(ctx.images.EepImage, offset, inChip);
  std::copy_n(reply.payload.begin(), target.size(), target.begin());
  NextBlock(ctx, unit);
  if (BlockOffset(ctx, unit) < ctx.chip.EepSize) {
    SendOperation(ctx.Commands(), kCmdReadEep, ctx.units.UnitBlock[unit], unit);
    return;
  }
  LogUnitLine(ctx, "读取EEP数据成功！", unit);
  EndUnitOp(ctx, kUnitOpOk, unit);
  ReportChipEepRead(ctx.chip, ctx.images, ctx.op);
  ctx.op.FillEepView();
}

}  // namespace tarvek
