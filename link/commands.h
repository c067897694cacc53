#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_context.h"

namespace tarvek {

// Host command codes (packet byte 0).
inline constexpr uint8_t kCmdJobHeader = 0x53;
inline constexpr uint8_t kCmdDriver = 0x5F;
inline constexpr uint8_t kCmdFlashBlock = 0x55;
inline constexpr uint8_t kCmdEepBlock = 0x5A;
inline constexpr uint8_t kCmdOperation = 0x93;
inline constexpr uint8_t kCmdProgFlash = 0x95;
inline constexpr uint8_t kCmdProgEep = 0x99;
inline constexpr uint8_t kCmdReadFlash = 0x9B;
inline constexpr uint8_t kCmdReadEep = 0x9D;
inline constexpr uint8_t kCmdStartOffline = 0x8A;

// Operation codes in the param of kCmdOperation.
inline constexpr uint16_t kOpErase = 0x0003;
inline constexpr uint16_t kOpBlankCheck = 0x0005;
inline constexpr uint16_t kOpReadChecksum = 0x0030;
inline constexpr uint16_t kOpReadBmi = 0x0033;
inline constexpr uint16_t kOpWriteBmi = 0x0035;
inline constexpr uint16_t kOpReadChipInfo = 0x003C;
inline constexpr uint16_t kOpReadAddress = 0x0079;

// Data blocks are numbered in 1 KB units and carry 4 KB, so the block number of the next packet is
// 4 more.
inline constexpr size_t kBlockUnit = 1024;
inline constexpr size_t kDriverDownloadSize = 2048;
inline constexpr size_t kBmiDataSize = 1024;
inline constexpr size_t kReadAddressSettingsSize = 64;

// One builder per command. Each rebuilds the whole packet in the port's CmdRecord, seals it with
// its check word, frames it into TxFrameBuf and hands it to link.Send, and returns what Send
// returned. A builder sends nothing and returns false for a port outside 0..9 and for a data block
// that does not lie inside its image. The commands that carry the job settings append the driver
// routine of the port's UnitState when the chip needs a flash driver.

// The fixed search probe.
bool SendSearch(const LinkContext& ctx, int port);
// Two copies of the port's job header, scrambled with `seed` (the starter draws it, 0..65534).
bool SendJobHeader(const LinkContext& ctx, uint16_t seed, int port);
// The first 2 KB of the driver image, with DriverSize as param.
bool SendDriver(const LinkContext& ctx, int port);
// FlashImage[imageOffset + block * 1024 ...], 4096 bytes; the window passes FlashImageOffset.
bool SendFlashBlock(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port);
// EepImage[imageOffset + block * 1024 ...], 4096 bytes; the window passes 0.
bool SendEepBlock(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port);
// The job settings behind header `code` (kCmdOperation, kCmdReadFlash or kCmdReadEep) and `param`.
bool SendOperation(const LinkContext& ctx, uint8_t code, uint16_t param, int port);
// The job settings and a 4 KB block of the flash or the data-flash image.
bool SendProgFlash(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port);
bool SendProgEep(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port);
// Write BMI: the job settings and the first 1 KB of ChipOptionData.
bool SendWriteBmi(const LinkContext& ctx, int port);
// The first 64 bytes of the job settings with ReadAddr at 48 and ReadLen at 52 of the block.
bool SendReadAddress(const LinkContext& ctx, uint16_t param, int port);
// The fixed start-off-line-programming packet.
bool SendStartOffline(const LinkContext& ctx, int port);

}  // namespace tarvek
