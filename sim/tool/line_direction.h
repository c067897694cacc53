#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace tarvek::sim::tool {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Nanoseconds = std::chrono::nanoseconds;

// 1,000,000 baud with a start bit, 8 data bits and 2 stop bits: 11 bits, 11 us, per byte.
inline constexpr Nanoseconds kLinkByteTime = std::chrono::microseconds(11);

// One direction of a serial line, as a timetable. Bytes are put on the line at a moment; each
// comes off the line (its last stop bit ends) one byte time after the byte before it, or one byte
// time after the moment it was put when the line was idle then. With a byte time of 0 every byte
// comes off the moment it is put on. Nothing here reads a clock: every moment is an argument.
class LineDirection {
 public:
  explicit LineDirection(Nanoseconds byteTime) : byteTime_(byteTime) {}

  // Puts bytes on the line at `at`; they follow what is still on it and start no earlier than
  // the hold.
  void Put(std::span<const uint8_t> bytes, TimePoint at);
  // Whatever is put on the line later starts no earlier than `until` (the sender is busy).
  void HoldUntil(TimePoint until);

  struct Piece {
    std::vector<uint8_t> bytes;
    TimePoint lastAt{};  // when the last of them came off
  };
  // Removes and returns the bytes that have come off by `now`, oldest first, ending with the
  // first `delimiter` among them when one is given. Empty when none has come off.
  Piece TakeArrived(TimePoint now, std::optional<uint8_t> delimiter = std::nullopt);

  bool Empty() const { return segments_.empty(); }
  // When the next byte equal to `value` comes off; nothing when there is none on the line.
  std::optional<TimePoint> NextArrivalOf(uint8_t value) const;
  // When a receiver that is handed bytes in chunks should take the next chunk: `gap` after the
  // next byte came off, or when the last byte of the current burst (the bytes put on in one go)
  // comes off, whichever is sooner. So no byte waits longer than `gap`, and a burst's last byte
  // does not wait at all. Nothing when the line is empty.
  std::optional<TimePoint> NextChunkAt(Nanoseconds gap) const;

 private:
  struct Segment {
    TimePoint start;  // byte k comes off at start + (k + 1) byte times
    std::vector<uint8_t> bytes;
    size_t taken = 0;
  };
  TimePoint OffAt(const Segment& segment, size_t index) const;
  size_t OffCount(const Segment& segment, TimePoint now) const;

  Nanoseconds byteTime_;
  std::deque<Segment> segments_;
  TimePoint lineFree_{};
  TimePoint hold_{};
};

}  // namespace tarvek::sim::tool
