/*
 * Buffers incoming bytes and hands out one framed packet per Next call. Everything before an
 * opening END is dropped and counted in Discarded.
 */
#include "sim/frame_splitter.h"

#include <algorithm>

#include "link/frame.h"

namespace tarvek::sim {

FrameSplitter::FrameSplitter(size_t maxFrame) : maxFrame_(maxFrame) {}

void FrameSplitter::Append(std::span<const uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FrameSplitter::DropFront(size_t count) {
  count = std::min(count, buffer_.size());
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<std::vector<uint8_t>> FrameSplitter::Next() {
  const auto open = std::find(buffer_.begin(), buffer_.end(), kFrameEnd);
  const size_t junk = static_cast<size_t>(open - buffer_.begin());
  discarded_ += junk;
  DropFront(junk);
  if (buffer_.empty()) return std::nullopt;

  // With junk x y dropped from x y END END a b END, start becomes 1 and the first END is removed
  // uncounted, so the frame returned is END a b END.
  size_t start = 0;
  while (start + 1 < buffer_.size() && buffer_[start + 1] == kFrameEnd) ++start;
  DropFront(start);  // these END bytes opened nothing; they are not counted as junk

  const auto close = std::find(buffer_.begin() + 1, buffer_.end(), kFrameEnd);
  if (close == buffer_.end()) {
    // A partial frame is kept until it grows past maxFrame bytes; then all of it, opening END
    // included, is counted and dropped.
    if (buffer_.size() > maxFrame_) {
      discarded_ += buffer_.size();
      buffer_.clear();
    }
    return std::nullopt;
  }
  const size_t length = static_cast<size_t>(close - buffer_.begin()) + 1;
  std::vector<uint8_t> frame(buffer_.begin(),
                             buffer_.begin() + static_cast<std::ptrdiff_t>(length));
  DropFront(length);
  return frame;
}

}  // namespace tarvek::sim
