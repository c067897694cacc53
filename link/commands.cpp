/*
 * Builds each host command packet for one unit port and sends it. Most builders write a header
 * carrying the chip's family, series and index codes into the port's CmdRecord and fill the
 * payload behind kPacketPayloadOffset. They then end in Finish, which stores the payload length,
 * seals the packet, frames it into TxFrameBuf and calls link.Send. A port's record and transmit
 * buffer are shared by all its commands, so each builder rewrites them from the header on. Block
 * commands take 4 KB from the flash or EEP image at imageOffset plus the block number times 1 KB.
 */
#include "link/commands.h"

#include <algorithm>
#include <span>
#include <vector>

#include "link/frame.h"
#include "link/job_blocks.h"
#include "link/little_endian.h"
#include "link/unit_states.h"

namespace tarvek {

static_assert(kMaxDriverRoutineSize == kDriverImageSize,
              "the frame buffers are sized for a routine as long as the whole driver image");

namespace {

std::span<uint8_t> RecordOf(const LinkContext& ctx, int port) {
  return ctx.link.CmdRecord[port];
}

void PutChipHeader(const LinkContext& ctx, int port, uint8_t code, uint16_t param) {
  PutFrameHeader(RecordOf(ctx, port), code, param, ctx.chip.ChipFamilyCode, ctx.chip.ChipSeriesCode,
                 ctx.chip.ChipIndex, 0);
}

// The driver routine of the port's operation behind the fixed payload, when the chip uses one.
uint16_t AppendRoutine(const LinkContext& ctx, int port, size_t position) {
  // Returning 0 when no driver is used keeps the routine out of the payload length that Finish
  // writes.
  if (!ctx.chip.NeedFlashDriver) return 0;
  return AppendDriverRoutine(ctx.driver, unit_state::RoutineState(ctx.link.UnitState[port]),
                             RecordOf(ctx, port), position);
}

// Sets the length field, seals, frames and sends the packet in the port's record.
bool Finish(const LinkContext& ctx, int port, size_t payloadLength) {
  auto record = RecordOf(ctx, port);
  // SealPacket gets no length argument, so the length field has to be in place before it runs.
  PutU16(record, kPacketLengthOffset, static_cast<uint16_t>(payloadLength));
  const size_t packetSize = SealPacket(record);
  if (packetSize == 0) return false;
  auto& tx = ctx.link.TxFrameBuf[port];
  const uint16_t frameLen = EncodeFrame(record, tx, packetSize);
  // The packet is already built in the record by now; a zero frame length or a missing Send
  // callback reports failure without sending anything.
  if (frameLen == 0 || !ctx.link.Send) return false;
  return ctx.link.Send(port, std::span<const uint8_t>(tx.data(), frameLen));
}

// Copies a 4 KB block of `image` starting at `first` into the record, or refuses a block that
// does not lie inside the image.
bool PutDataBlock(const LinkContext& ctx, int port, size_t position, std::span<const uint8_t> image,
                  size_t first) {
  // first is compared with the size before the subtraction so that it cannot wrap. With an 8 KB
  // image, first 4096 leaves exactly 4096 bytes and passes, while first 5120 leaves 3072 and is
  // refused.
  if (first > image.size() || image.size() - first < kDataBlockSize) return false;
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(first), kDataBlockSize,
              RecordOf(ctx, port).begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

// The job settings of an on-line command for `port`, with the checksums of its own bytes.
void PutUnitJobSettings(const LinkContext& ctx, int port) {
  PutJobSettings(ctx, RecordOf(ctx, port), kPacketPayloadOffset, 0, &ctx.link.FlashPatch[port]);
}

size_t BlockStart(uint16_t block, uint32_t imageOffset) {
  // Widening to size_t before multiplying keeps a large block number from wrapping. For example,
  // block 4 with imageOffset 0x1000 gives 4096 + 4096 = 8192.
  return size_t{imageOffset} + size_t{block} * kBlockUnit;
}

bool SendDataBlock(const LinkContext& ctx, uint8_t code, std::span<const uint8_t> image,
                   uint16_t block, uint32_t imageOffset, int port) {
  if (!ValidPort(port)) return false;
  // The block number goes out as the header param, and the payload is the bare 4 KB block.
  PutChipHeader(ctx, port, code, block);
  if (!PutDataBlock(ctx, port, kPacketPayloadOffset, image, BlockStart(block, imageOffset))) {
    return false;
  }
  return Finish(ctx, port, kDataBlockSize);
}

// `patch` (the unit's own bytes) goes over the block of the main-flash image; none for EEP.
bool SendProgBlock(const LinkContext& ctx, uint8_t code, std::span<const uint8_t> image,
                   const UnitFlashPatch* patch, uint16_t block, uint32_t imageOffset, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, code, block);
  // The payload is laid out as the job settings, then the 4 KB block, then the driver routine if
  // there is one.
  PutUnitJobSettings(ctx, port);
  const size_t dataAt = kPacketPayloadOffset + kJobSettingsSize;
  const size_t first = BlockStart(block, imageOffset);
  if (!PutDataBlock(ctx, port, dataAt, image, first)) return false;
  if (patch != nullptr) {
    // The patch is applied to the copy in the record, so the image itself keeps its bytes. It is
    // given the block's image offset so that it can find which of its bytes fall inside this
    // block.
    ApplyFlashPatch(*patch, first, RecordOf(ctx, port).subspan(dataAt, kDataBlockSize));
  }
  const uint16_t routine = AppendRoutine(ctx, port, dataAt + kDataBlockSize);
  return Finish(ctx, port, kJobSettingsSize + kDataBlockSize + routine);
}

}  // namespace

bool SendSearch(const LinkContext& ctx, int port) {
  if (!ValidPort(port) || !ctx.link.Send) return false;
  auto& tx = ctx.link.TxFrameBuf[port];
  // The probe is already a complete frame, so it skips the record, sealing and encoding and goes
  // straight into TxFrameBuf.
  std::copy(kSearchProbeFrame.begin(), kSearchProbeFrame.end(), tx.begin());
  return ctx.link.Send(port, std::span<const uint8_t>(tx.data(), kSearchProbeFrame.size()));
}

bool SendJobHeader(const LinkContext& ctx, uint16_t seed, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, kCmdJobHeader, seed);
  auto payload = RecordOf(ctx, port).subspan(kPacketPayloadOffset, 2 * kJobHeaderSize);
  const auto header = BuildJobHeader(ctx, port);
  std::copy(header.begin(), header.end(), payload.begin());
  std::copy(header.begin(), header.end(), payload.begin() + kJobHeaderSize);
  const auto keys = JobHeaderKeys(seed);
  // Even payload bytes are XORed with keys[0] and odd bytes with keys[1], across both copies of
  // the header.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= keys[i % 2];
  return Finish(ctx, port, payload.size());
}

bool SendDriver(const LinkContext& ctx, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, kCmdDriver, ctx.driver.DriverSize);
  const auto& image = ctx.driver.DriverImage;
  const size_t n = std::min(kDriverDownloadSize, image.size());
  auto payload = RecordOf(ctx, port).subspan(kPacketPayloadOffset, kDriverDownloadSize);
  // An image shorter than 2 KB is padded with 0xFF. A 1500-byte image, for example, leaves bytes
  // 1500..2047 at 0xFF.
  std::fill(payload.begin(), payload.end(), uint8_t{0xFF});
  std::copy_n(image.begin(), n, payload.begin());
  return Finish(ctx, port, kDriverDownloadSize);
}

bool SendFlashBlock(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port) {
  return SendDataBlock(ctx, kCmdFlashBlock, ctx.images.FlashImage, block, imageOffset, port);
}

bool SendEepBlock(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port) {
  return SendDataBlock(ctx, kCmdEepBlock, ctx.images.EepImage, block, imageOffset, port);
}

bool SendOperation(const LinkContext& ctx, uint8_t code, uint16_t param, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, code, param);
  PutUnitJobSettings(ctx, port);
  const uint16_t routine = AppendRoutine(ctx, port, kPacketPayloadOffset + kJobSettingsSize);
  return Finish(ctx, port, kJobSettingsSize + routine);
}

bool SendProgFlash(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port) {
  // The port is checked here because FlashPatch[port] is indexed before SendProgBlock can check
  // it.
  if (!ValidPort(port)) return false;
  return SendProgBlock(ctx, kCmdProgFlash, ctx.images.FlashImage, &ctx.link.FlashPatch[port], block,
                       imageOffset, port);
}

bool SendProgEep(const LinkContext& ctx, uint16_t block, uint32_t imageOffset, int port) {
  return SendProgBlock(ctx, kCmdProgEep, ctx.images.EepImage, nullptr, block, imageOffset, port);
}

bool SendWriteBmi(const LinkContext& ctx, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, kCmdOperation, kOpWriteBmi);
  auto record = RecordOf(ctx, port);
  PutUnitJobSettings(ctx, port);
  const size_t dataAt = kPacketPayloadOffset + kJobSettingsSize;
  const auto& option = ctx.images.ChipOptionData;
  std::copy_n(option.begin(), kBmiDataSize, record.begin() + static_cast<std::ptrdiff_t>(dataAt));
  // The routine comes after the 1 KB of option data, so its offset and the length both count
  // kBmiDataSize.
  const uint16_t routine = AppendRoutine(ctx, port, dataAt + kBmiDataSize);
  return Finish(ctx, port, kJobSettingsSize + kBmiDataSize + routine);
}

bool SendReadAddress(const LinkContext& ctx, uint16_t param, int port) {
  if (!ValidPort(port)) return false;
  PutChipHeader(ctx, port, kCmdOperation, param);
  auto record = RecordOf(ctx, port);
  PutUnitJobSettings(ctx, port);
  PutU32(record, kPacketPayloadOffset + 48, ctx.job.ReadAddr);
  PutU16(record, kPacketPayloadOffset + 52, ctx.job.ReadLen);
  // The length is fixed at 64, so only the start of the settings region, holding ReadAddr at 48
  // and ReadLen at 52, belongs to the packet.
  return Finish(ctx, port, kReadAddressSettingsSize);
}

bool SendStartOffline(const LinkContext& ctx, int port) {
  if (!ValidPort(port)) return false;
  auto record = RecordOf(ctx, port);
  // The whole header is fixed: "RE" as param, "ST" and 0xA8 where the chip bytes go.
  PutFrameHeader(record, kCmdStartOffline, 0x4552, 0x53, 0x54, 0xA8, 0);
  record[kPacketPayloadOffset] = 0x00;
  record[kPacketPayloadOffset + 1] = 0x00;
  return Finish(ctx, port, 2);
}

}  // namespace tarvek
