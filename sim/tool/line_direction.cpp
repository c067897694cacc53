/*
 * Keeps one direction of a serial line as a queue of segments. Each segment holds a batch of bytes
 * and the moment its first byte starts, so every arrival time follows from that start and the byte
 * time. Put appends a segment and moves lineFree_ to when the line falls idle. TakeArrived removes
 * bytes from the front once they have come off, and the Next queries look ahead without removing
 * anything.
 */
#include "sim/tool/line_direction.h"

#include <algorithm>

namespace tarvek::sim::tool {

void LineDirection::Put(std::span<const uint8_t> bytes, TimePoint at) {
  if (bytes.empty()) return;
  // With 11 us per byte, 3 bytes put at 0 keep the line busy until 33 us. Bytes put at 10 us
  // therefore start at 33 us.
  const TimePoint start = std::max({at, lineFree_, hold_});
  segments_.push_back(Segment{start, {bytes.begin(), bytes.end()}});
  lineFree_ = start + byteTime_ * static_cast<int64_t>(bytes.size());
}

void LineDirection::HoldUntil(TimePoint until) {
  hold_ = std::max(hold_, until);
}

TimePoint LineDirection::OffAt(const Segment& segment, size_t index) const {
  return segment.start + byteTime_ * static_cast<int64_t>(index + 1);
}

size_t LineDirection::OffCount(const Segment& segment, TimePoint now) const {
  // Counts whole byte times elapsed, capped at the segment size. With a start of 0 and 11 us
  // bytes, a now of 25 us gives 2. A byte time of 0 is handled apart so that nothing is divided by
  // it.
  if (now < segment.start) return 0;
  if (byteTime_.count() == 0) return segment.bytes.size();
  const auto elapsed = static_cast<size_t>((now - segment.start) / byteTime_);
  return std::min(segment.bytes.size(), elapsed);
}

LineDirection::Piece LineDirection::TakeArrived(TimePoint now, std::optional<uint8_t> delimiter) {
  Piece piece;
  while (!segments_.empty()) {
    Segment& segment = segments_.front();
    const auto first = segment.bytes.begin() + static_cast<std::ptrdiff_t>(segment.taken);
    auto last = segment.bytes.begin() + static_cast<std::ptrdiff_t>(OffCount(segment, now));
    bool delimited = false;
    if (delimiter) {
      const auto found = std::find(first, last, *delimiter);
      if (found != last) {
        // The piece ends just after the delimiter, and later bytes stay queued for the next call.
        last = found + 1;
        delimited = true;
      }
    }
    // No new byte in the front segment means none in later ones either, since each segment starts
    // no earlier than the one before it ends.
    if (last <= first) break;
    piece.bytes.insert(piece.bytes.end(), first, last);
    segment.taken = static_cast<size_t>(last - segment.bytes.begin());
    piece.lastAt = OffAt(segment, segment.taken - 1);
    // A partly taken segment stays at the front, keeping taken as its read position.
    if (segment.taken < segment.bytes.size()) break;
    segments_.pop_front();
    if (delimited) break;
  }
  return piece;
}

std::optional<TimePoint> LineDirection::NextArrivalOf(uint8_t value) const {
  for (const Segment& segment : segments_) {
    const auto from = segment.bytes.begin() + static_cast<std::ptrdiff_t>(segment.taken);
    const auto found = std::find(from, segment.bytes.end(), value);
    if (found != segment.bytes.end()) {
      return OffAt(segment, static_cast<size_t>(found - segment.bytes.begin()));
    }
  }
  return std::nullopt;
}

// Fully taken segments are removed, so the front segment always has an untaken byte. With 11 us
// bytes, a gap of 50 us and a 10-byte segment starting at 0 with nothing taken, this gives min(110
// us, 11 + 50 us) = 61 us.
std::optional<TimePoint> LineDirection::NextChunkAt(Nanoseconds gap) const {
  if (segments_.empty()) return std::nullopt;
  const Segment& segment = segments_.front();
  const TimePoint nextOff = OffAt(segment, segment.taken);
  const TimePoint burstEnd = OffAt(segment, segment.bytes.size() - 1);
  return std::min(burstEnd, nextOff + gap);
}

}  // namespace tarvek::sim::tool
