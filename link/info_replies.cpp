/*
 * Handles the replies to the read-checksum, chip-information and read-address commands for one
 * unit. Each handler first sends a failing result code to ReportResult, then refuses a payload too
 * short for what it prints with kPacketError. Otherwise it ends the unit's operation as a success
 * and writes what the payload holds to the log.
 */
#include <string>

#include "core/str_printf.h"
#include "link/frame.h"
#include "link/little_endian.h"
#include "link/reply_handlers.h"
#include "link/result_texts.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

constexpr size_t kChecksumBytes = 4;
constexpr size_t kChipInfoLines = 32;
constexpr size_t kLineBytes = 16;

// Lines of the read-address listing: 16 for a length below 16, else one per 16 bytes.
size_t ReadAddressLines(uint16_t readLen) {
  // Integer division drops a tail shorter than a line: ReadLen 8 gives 16 lines (256 bytes),
  // ReadLen 100 gives 6 lines (96 bytes).
  return readLen < kLineBytes ? kLineBytes : readLen / kLineBytes;
}

}  // namespace

void OnReadChecksumReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  // The payload holds two little-endian words: the CRC at offset 0 and the ACC at offset 2.
  if (reply.payload.size() < kChecksumBytes) return ReportResult(ctx, kPacketError, unit);
  LogUnitLine(ctx,
              StrPrintf("读取芯片CRC/ACC校验和 : 0x%04x/0x%04x.", GetU16(reply.payload, 0),
                        GetU16(reply.payload, 2)),
              unit);
  EndUnitOp(ctx, kUnitOpOk, unit);
}

void OnChipInfoReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (reply.result != kResultOk) return ReportResult(ctx, reply.result, unit);
  // The payload must hold all 32 lines of 16 bytes, 512 bytes, or the listing below would read
  // past it.
  if (reply.payload.size() < kChipInfoLines * kLineBytes) {
    return ReportResult(ctx, kPacketError, unit);
  }
  EndUnitOp(ctx, kUnitOpOk, unit);
  // The listing goes into the log as it stands: a time in front would push its columns apart.
  ctx.op.LogDirect("");
  ctx.op.LogDirect(">     Chip Information Data as Below: ");
  for (size_t line = 0; line < kChipInfoLines; ++line) {
    std::string text = StrPrintf("  0x0380%04zx :", line * kLineBytes);
    for (size_t i = 0; i < kLineBytes; ++i) {
      text += StrPrintf(" %02x", reply.payload[line * kLineBytes + i]);
    }
    ctx.op.LogDirect(text);
  }
}

void OnReadAddressReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  const size_t lines = ReadAddressLines(ctx.job.ReadLen);
  // Every listed line must be present; for ReadLen 100 that is 6 lines, so 96 bytes.
  if (reply.payload.size() < lines * kLineBytes) return ReportResult(ctx, kPacketError, unit);
  EndUnitOp(ctx, kUnitOpOk, unit);
  ctx.op.LogDirect("> Read Address Memory Data below: ");
  for (size_t line = 0; line < lines; ++line) {
    // Addresses run on from ReadAddr in steps of 16 bytes, cut to 32 bits.
    const auto address = static_cast<uint32_t>(ctx.job.ReadAddr + line * kLineBytes);
    std::string text = StrPrintf("0x%08x : ", address);
    for (size_t i = 0; i < kLineBytes; ++i) {
      text += StrPrintf("%02x ", reply.payload[line * kLineBytes + i]);
    }
    ctx.op.LogDirect(text);
  }
}

}  // namespace tarvek
