/*
 * Checks LineDirection's timing. Bytes come off one byte time apart, starting when they are put or
 * when the line frees, whichever is later. Bytes put after HoldUntil wait for the hold.
 * TakeArrived returns what has come off, with the last byte's time, and NextChunkAt says when to
 * take next.
 */
#include "sim/tool/line_direction.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvek::sim::tool {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// Times in these tests are offsets from here; in these expectations kLinkByteTime works out to 11
// us per byte.
const TimePoint t0 = TimePoint{} + std::chrono::seconds(100);

TEST(LineDirection, EachByteComesOffOneByteTimeAfterTheOneBefore) {
  LineDirection line(kLinkByteTime);
  line.Put(Bytes{1, 2, 3, 4}, t0);
  struct Step {
    microseconds at;
    Bytes bytes;
    microseconds lastAt;
  };
  // Bytes come off at 11, 22, 33 and 44 us, so at 50 us the last two arrive in one take.
  const Step steps[] = {
      {microseconds(10), {}, {}},
      {microseconds(11), {1}, microseconds(11)},
      {microseconds(32), {2}, microseconds(22)},
      {microseconds(50), {3, 4}, microseconds(44)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at.count());
    const auto piece = line.TakeArrived(t0 + s.at);
    EXPECT_EQ(piece.bytes, s.bytes);
    if (!s.bytes.empty()) {
      EXPECT_EQ(piece.lastAt, t0 + s.lastAt);
    }
  }
  EXPECT_TRUE(line.Empty());
}

TEST(LineDirection, BytesPutOnABusyLineFollowTheBytesBefore) {
  LineDirection line(kLinkByteTime);
  line.Put(Bytes{1, 2}, t0);
  // The line is busy until 22 us, so this byte comes off at 33 us, not at 16 us.
  line.Put(Bytes{0xC0}, t0 + microseconds(5));
  EXPECT_EQ(line.NextArrivalOf(0xC0), t0 + microseconds(33));
  // Once the line has gone idle, bytes start when they are put.
  line.Put(Bytes{0xC0}, t0 + microseconds(100));
  // Clears everything through 40 us, so the next 0xC0 found is the one put at 100 us.
  line.TakeArrived(t0 + microseconds(40));
  EXPECT_EQ(line.NextArrivalOf(0xC0), t0 + microseconds(111));
  EXPECT_EQ(line.NextArrivalOf(0x55), std::nullopt);
}

TEST(LineDirection, TakingStopsBehindTheDelimiter) {
  LineDirection line(kLinkByteTime);
  line.Put(Bytes{1, 0xC0, 2}, t0);
  line.Put(Bytes{0xC0, 3}, t0);
  const TimePoint later = t0 + milliseconds(1);
  const struct {
    Bytes bytes;
    microseconds lastAt;
  } expected[] = {{{1, 0xC0}, microseconds(22)},
                  {{2, 0xC0}, microseconds(44)},
                  {{3}, microseconds(55)},
                  {{}, {}}};
  for (const auto& e : expected) {
    // The five bytes come off at 11 to 55 us. Each take includes its delimiter, and the last byte,
    // with none after it, comes alone.
    const auto piece = line.TakeArrived(later, uint8_t{0xC0});
    EXPECT_EQ(piece.bytes, e.bytes);
    if (!e.bytes.empty()) {
      EXPECT_EQ(piece.lastAt, t0 + e.lastAt);
    }
  }
}

TEST(LineDirection, AHoldDelaysWhatIsPutLaterOnly) {
  LineDirection line(kLinkByteTime);
  line.Put(Bytes{1}, t0);
  line.HoldUntil(t0 + milliseconds(4));
  // Byte 2 is put after the hold, so it starts at 4 ms, while byte 1 keeps its 11 us.
  line.Put(Bytes{2}, t0 + microseconds(20));
  EXPECT_EQ(line.TakeArrived(t0 + microseconds(11)).bytes, Bytes{1});
  EXPECT_TRUE(line.TakeArrived(t0 + milliseconds(4) + microseconds(10)).bytes.empty());
  EXPECT_EQ(line.TakeArrived(t0 + milliseconds(4) + microseconds(11)).bytes, Bytes{2});
}

TEST(LineDirection, WithoutByteTimeBytesComeOffWhenPutUnlessHeld) {
  // With a zero byte time, all bytes of a put come off together at the put time.
  LineDirection line(Nanoseconds(0));
  line.Put(Bytes{1, 2, 3}, t0);
  const auto piece = line.TakeArrived(t0);
  EXPECT_EQ(piece.bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(piece.lastAt, t0);
  line.HoldUntil(t0 + milliseconds(4));
  line.Put(Bytes{4}, t0);
  EXPECT_TRUE(line.TakeArrived(t0 + milliseconds(3)).bytes.empty());
  EXPECT_EQ(line.TakeArrived(t0 + milliseconds(4)).bytes, Bytes{4});
}

// A long reply leaves in chunks, no byte waiting longer than the gap, and its last byte is taken
// the moment it comes off.
TEST(LineDirection, ChunksOfALongBurst) {
  LineDirection line(kLinkByteTime);
  line.Put(Bytes(200, 0x55), t0);  // byte k comes off at (k + 1) x 11 us, the last at 2200 us
  struct Step {
    microseconds wake;
    size_t taken;
  };
  const Step steps[] = {
      {microseconds(1011), 91}, {microseconds(2012), 91}, {microseconds(2200), 18}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.wake.count());
    const auto wake = line.NextChunkAt(milliseconds(1));
    ASSERT_TRUE(wake.has_value());
    EXPECT_EQ(*wake, t0 + s.wake);
    EXPECT_EQ(line.TakeArrived(*wake).bytes.size(), s.taken);
  }
  EXPECT_EQ(line.NextChunkAt(milliseconds(1)), std::nullopt);
}

TEST(LineDirection, AShortBurstIsTakenWholeWhenItsLastByteComesOff) {
  LineDirection line(kLinkByteTime);
  line.HoldUntil(t0 + milliseconds(5));
  line.Put(Bytes{1, 2}, t0);
  // The bytes come off at 5 ms + 11 us and 5 ms + 22 us; the last comes before the first plus 1
  // ms, so it sets the wake.
  EXPECT_EQ(line.NextChunkAt(milliseconds(1)), t0 + milliseconds(5) + microseconds(22));
}

}  // namespace
}  // namespace tarvek::sim::tool
