#include "sim/tool/sent_frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/reply_packet.h"

namespace tarvek::sim::tool {
namespace {

using Bytes = std::vector<uint8_t>;

// An off-line run's output as the unit sends it, with the programming reports marked.
TEST(SentFrames, CutsAtFrameEndsAndMarksProgrammedBlocks) {
  struct Sent {
    Bytes bytes;
    bool programmedBlock;
  };
  const Sent sent[] = {
      {FramePacket(StatusReport(0x10, 0, 0, 0)), false},
      {FramePacket(StatusReport(0x40, 0, 0, 8)), false},
      {FramePacket(StatusReport(0x40, 0, 4, 8)), true},
      // A done count of 0xC0 is escaped inside the frame.
      {FramePacket(StatusReport(0x50, 0, 0xC0, 0xDB)), true},
      {FramePacket(StatusReport(0x70, 0, 0, 0)), false},
      {FramePacket(StatusReport(0xF0, 6, 0, 0)), false},
  };
  Bytes stream{0x55, 0xAA};  // noise in front goes with the first frame
  for (const Sent& s : sent) stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
  stream.insert(stream.end(), {0xC0, 0x01});  // an unfinished frame at the end

  const auto frames = SplitSentFrames(stream);
  ASSERT_EQ(frames.size(), std::size(sent) + 1);
  for (size_t k = 0; k < std::size(sent); ++k) {
    SCOPED_TRACE(k);
    Bytes expected = sent[k].bytes;
    if (k == 0) expected.insert(expected.begin(), {0x55, 0xAA});
    EXPECT_EQ(Bytes(frames[k].bytes.begin(), frames[k].bytes.end()), expected);
    EXPECT_EQ(frames[k].programmedBlock, sent[k].programmedBlock);
  }
  EXPECT_EQ(Bytes(frames.back().bytes.begin(), frames.back().bytes.end()), (Bytes{0xC0, 0x01}));
  EXPECT_FALSE(frames.back().programmedBlock);
}

TEST(SentFrames, EmptyOutputHasNoFrames) {
  EXPECT_TRUE(SplitSentFrames({}).empty());
}

}  // namespace
}  // namespace tarvek::sim::tool
