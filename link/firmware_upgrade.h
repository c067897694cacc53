#pragma once

#include <cstdint>
#include <string>

#include "link/firmware_file.h"
#include "link/operation_context.h"

namespace tarvek {

// Firmware block command, 4138 bytes before framing:
//      0  u8    0xB7
//      1  u8    block number x 4 (low 8 bits)
//      2  u16   random mask s, 0..65524
//      4  u8    random byte 0..254
//      5  u8    random byte 0..254
//      6  u16   0x1020, the payload length
//      8  2048  512 groups: firmware bytes b0 b1 b2 of group g (FwImage[block * 2048 + 4g ..])
//               as (b0 ^ s.lo, b1 ^ s.hi, b2 ^ s.lo, 0), each byte then XORed with the byte 2048
//               positions later; the fourth firmware byte of each group is not sent
//   2056  2080  filler in groups of (random, random, random, 0), each random 0..254
//   4136  u16   Chk16 of bytes 0..4135
// Finish command: BD 00 52 53 00 00, length 2, payload 00 00, check word.
inline constexpr uint8_t kCmdFirmwareBlock = 0xB7;
inline constexpr uint8_t kCmdFirmwareFinish = 0xBD;
inline constexpr size_t kFirmwareBlockPayload = 0x1020;

// Builds and sends firmware block `block` of ctx.firmware to the unit; false (and nothing sent)
// for a block that does not lie inside FwImage, otherwise what the port's Send returned.
bool SendFirmwareBlock(const OperationContext& ctx, uint16_t block, int unit);
bool SendFirmwareFinish(const OperationContext& ctx, int unit);

// Starts sending the firmware to the unit, which counts as connected and busy from now on (also a
// unit that only answered with the generic model name). Does nothing without a valid firmware
// file.
void StartFirmwareUpgrade(const OperationContext& ctx, int unit);

// The reply to a firmware block: 6 moves on to the next block, and after the last one the finish
// command goes out and the upgrade ends as a success (UnitUpgraded set: the unit restarts); any
// other result (0 included) ends it through ReportResult, with UnitUpgrading left set.
void OnFirmwareReply(const OperationContext& ctx, uint8_t result, int unit);

// The menu command "Do Firmware Upgrade": loads the file at `path` into `firmware` (the file that
// ctx.firmware refers to) and upgrades units 0 .. FoundCount - 1, or tells the operator why not.
// A file that exists but cannot be read raises FileError.
void DoFirmwareUpgrade(const OperationContext& ctx, FirmwareFile& firmware,
                       const std::string& path);

}  // namespace tarvek
