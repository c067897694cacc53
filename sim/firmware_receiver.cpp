/*
 * Rebuilds a firmware image from upgrade block commands and recognizes the finish command.
 * AcceptBlock checks the length and the block order, strips both masks from each 2048-byte block
 * and appends it, and starts over whenever block 0 arrives. AcceptFinish only sets the finished
 * flag and leaves the image as it is.
 */
#include "sim/firmware_receiver.h"

#include <algorithm>
#include <array>

#include "link/frame.h"
#include "link/little_endian.h"
#include "sim/unit_codes.h"

namespace tarvek::sim {

namespace {
constexpr size_t kPayloadBytes = 4128;
}  // namespace

uint8_t FirmwareReceiver::AcceptBlock(const ReceivedPacket& command) {
  const auto bytes = command.bytes;
  if (command.payload.size() != kPayloadBytes) return result::kPacketError;
  // Header byte 1 carries four times the block number, so 8 means block 2; a value that is not a
  // multiple of 4 is refused.
  if (bytes[1] % 4 != 0) return result::kPacketError;
  const uint32_t block = bytes[1] / 4u;
  if (block == 0) {
    image_.clear();
    blocks_ = 0;
    finished_ = false;
  }
  // Blocks must arrive in order from 0; a repeated or skipped block is refused without touching
  // the image.
  if (block != blocks_) return result::kPacketError;

  const uint16_t mask = GetU16(bytes, 2);
  const uint8_t low = static_cast<uint8_t>(mask);
  const uint8_t high = static_cast<uint8_t>(mask >> 8);
  const auto masked = command.payload.first(kBlockBytes);
  const auto filler = command.payload.subspan(kBlockBytes);
  std::array<uint8_t, kBlockBytes> plain{};
  for (size_t g = 0; g < kBlockBytes; g += 4) {
    // The fourth byte of a group passes only when both its filler byte and its masked byte are 0.
    if (filler[g + 3] != 0 || (masked[g + 3] ^ filler[g + 3]) != 0) return result::kPacketError;
    plain[g] = static_cast<uint8_t>(masked[g] ^ filler[g] ^ low);
    plain[g + 1] = static_cast<uint8_t>(masked[g + 1] ^ filler[g + 1] ^ high);
    plain[g + 2] = static_cast<uint8_t>(masked[g + 2] ^ filler[g + 2] ^ low);
  }
  image_.insert(image_.end(), plain.begin(), plain.end());
  ++blocks_;
  return result::kDone;
}

bool FirmwareReceiver::AcceptFinish(const ReceivedPacket& command) {
  static constexpr std::array<uint8_t, 8> kHeader{0xBD, 0x00, 0x52, 0x53, 0x00, 0x00, 0x02, 0x00};
  const auto bytes = command.bytes;
  if (!std::equal(kHeader.begin(), kHeader.end(), bytes.begin())) return false;
  if (command.payload[0] != 0 || command.payload[1] != 0) return false;
  finished_ = true;
  return true;
}

}  // namespace tarvek::sim
