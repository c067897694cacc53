#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvek::sim {

// Cuts END-delimited frames out of a byte stream that arrives in arbitrary pieces, the way the
// unit's receiver does: bytes outside a frame (trailers, noise) are dropped, two END bytes in a
// row open the frame at the second one, and a frame that grows past `maxFrame` bytes without a
// closing END is dropped so that noise cannot fill the unit's memory.
class FrameSplitter {
 public:
  explicit FrameSplitter(size_t maxFrame);

  void Append(std::span<const uint8_t> bytes);
  // The next complete frame, opening and closing END included.
  std::optional<std::vector<uint8_t>> Next();
  // Bytes dropped so far: junk between frames and overlong frames.
  size_t Discarded() const { return discarded_; }

 private:
  void DropFront(size_t count);

  size_t maxFrame_;
  std::vector<uint8_t> buffer_;
  size_t discarded_ = 0;
};

}  // namespace tarvek::sim
