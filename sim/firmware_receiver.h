#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/reply_packet.h"

namespace tarvek::sim {

// The unit's side of a firmware upgrade. Each block command carries 2048 firmware bytes, masked
// twice: every group of four becomes (b0 ^ s.lo, b1 ^ s.hi, b2 ^ s.lo, 0) with the random word s
// from header bytes 2..3, and the result is XORed with the 2048 random filler bytes behind it.
// The fourth byte of each group is not transmitted and is kept as 0 here.
class FirmwareReceiver {
 public:
  static constexpr size_t kBlockBytes = 2048;

  // Recovers a block into the image and returns the reply's result: 6 for a block taken, 0x20
  // for a malformed one (wrong length, block number not a multiple of 4 or out of sequence, a
  // fourth group byte that is not 0). Block 0 starts a new image.
  uint8_t AcceptBlock(const ReceivedPacket& command);
  // True for a well-formed finish command (BD 00 52 53 00 00, length 2, payload 00 00); the
  // upgrade is then complete. The unit restarts and does not answer it.
  bool AcceptFinish(const ReceivedPacket& command);

  // The firmware as received so far: block b at b x 2048.
  std::span<const uint8_t> Image() const { return image_; }
  uint32_t BlocksReceived() const { return blocks_; }
  bool Finished() const { return finished_; }

 private:
  std::vector<uint8_t> image_;
  uint32_t blocks_ = 0;
  bool finished_ = false;
};

}  // namespace tarvek::sim
