/*
 * Tests the link framing and packet checks. EncodeFrame puts the first count bytes of a packet
 * between END (0xC0) bytes, writes END as ESC 0xDC and ESC (0xDB) as ESC 0xDD, and appends five
 * 0xFF trailer bytes. DecodeFrame finds one frame in a buffer, unescapes it, and shifts whatever
 * follows it to the front, returning the remaining length through srcLen. SealPacket and
 * CheckReply work on a decoded record: an 8-byte header with a 16-bit payload length at offset 6,
 * the payload from offset 8, and a check word behind it. Expected check words come from the helper
 * in tests/link/reference_check.h.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/link/reference_check.h"

namespace tarvek {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReferenceChk16;
using testing::WithCheck;

Bytes Encode(const Bytes& packet) {
  // The 0xEE fill marks bytes the encoder did not write. Resizing to the returned length turns a
  // refused frame, which returns 0, into an empty vector.
  Bytes dest(kTxFrameBufSize, 0xEE);
  const uint16_t n = EncodeFrame(packet, dest, packet.size());
  dest.resize(n);
  return dest;
}

TEST(ReferenceCheck, MatchesPublishedValues) {
  // These pin the check helper to fixed values, so every later test that builds packets with
  // WithCheck rests on a known check word.
  EXPECT_EQ(ReferenceChk16({'a', 'b', 'c'}, 3), 0x2543);
  EXPECT_EQ(ReferenceChk16({0x01, 0x02}, 2), 0x4A10);
  EXPECT_EQ(ReferenceChk16({0xFF, 0xFF, 0xFF, 0xFF}, 4), 0x1224);
}

struct EncodeCase {
  const char* name;
  Bytes packet;
  Bytes frame;
};

// Every frame costs 7 bytes beyond the escaped packet: two ENDs and the five-byte trailer. The
// "empty" case is exactly that overhead. 0xDC and 0xDD only have meaning after an ESC, so on their
// own they pass through unchanged.
TEST(EncodeFrame, StuffsEndAndEscAndAppendsTrailer) {
  const std::vector<EncodeCase> cases = {
      {"plain", {0x01, 0x02, 0x03}, {0xC0, 0x01, 0x02, 0x03, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"end and esc",
       {0xC0, 0x10, 0xDB},
       {0xC0, 0xDB, 0xDC, 0x10, 0xDB, 0xDD, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"escape bytes themselves are plain",
       {0xDC, 0xDD, 0xFF},
       {0xC0, 0xDC, 0xDD, 0xFF, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"empty", {}, {0xC0, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.packet), c.frame);
  }
}

TEST(EncodeFrame, EncodesOnlyTheFirstCountBytes) {
  const Bytes record = {0x11, 0xC0, 0x22, 0x33};
  Bytes dest(32, 0);
  // Only 0x11 and 0xC0 are framed: END + 0x11 + ESC 0xDC + END + 5 trailer bytes = 10. The bytes
  // 0x22 and 0x33 after the count are ignored.
  ASSERT_EQ(EncodeFrame(record, dest, 2), 10);
  EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 10),
            (Bytes{0xC0, 0x11, 0xDB, 0xDC, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(EncodeFrame, LargestPacketFullyEscapedFitsTheFrameBuffer) {
  const Bytes packet(kMaxPacketSize, 0xC0);
  Bytes dest(kTxFrameBufSize, 0);
  // The worst case is a packet of nothing but END bytes: each one doubles, so the frame is 2n + 7
  // bytes, and that must still fit kTxFrameBufSize.
  EXPECT_EQ(EncodeFrame(packet, dest, packet.size()), 2 * kMaxPacketSize + 7);
}

TEST(EncodeFrame, RefusesWhatItCannotFrameAndLeavesDestUntouched) {
  const Bytes packet = {0xC0, 0xC0, 0x01};
  {
    Bytes dest(12, 0xEE);  // needs 3 + 2 + 7 = 12: fits exactly
    EXPECT_EQ(EncodeFrame(packet, dest, packet.size()), 12);
  }
  {
    Bytes dest(11, 0xEE);
    // One byte too small: the encoder returns 0 and the sentinel fill shows that it wrote nothing,
    // not even a partial frame.
    EXPECT_EQ(EncodeFrame(packet, dest, packet.size()), 0);
    EXPECT_EQ(dest, Bytes(11, 0xEE));
  }
  {
    Bytes dest(32, 0xEE);
    EXPECT_EQ(EncodeFrame(packet, dest, packet.size() + 1), 0);  // count past the record
    EXPECT_EQ(dest, Bytes(32, 0xEE));
  }
  {
    const Bytes huge(0x8000, 0xDB);  // frame of 0x10007 bytes: beyond a 16-bit length
    Bytes dest(0x20000, 0xEE);
    // The return type is uint16_t, so a frame longer than 0xFFFF bytes is refused with 0 instead
    // of having its length wrapped.
    EXPECT_EQ(EncodeFrame(huge, dest, huge.size()), 0);
    EXPECT_EQ(dest[0], 0xEE);
  }
}

struct DecodeCase {
  const char* name;
  Bytes src;
  uint8_t status;
  Bytes decoded;    // decodedLen and the bytes it covers
  Bytes remaining;  // src after the call
};

// The 8-byte header is the shortest frame that decodes as kFrameOk. A shorter frame is consumed
// and its bytes are still reported, but the status is kPacketError. A bad escape drops input up to
// and including the bad byte, unless that byte is the last one. An unclosed frame leaves src as it
// was.
TEST(DecodeFrame, Cases) {
  const Bytes header = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const std::vector<DecodeCase> cases = {
      {"one frame", {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0}, kFrameOk, header, {}},
      {"opens with two ENDs",
       {0xC0, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0xFF},
       kFrameOk,
       header,
       {0xFF}},
      {"escapes",
       {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 3, 4, 5, 6, 7, 8, 0xC0},
       kFrameOk,
       {0xC0, 0xDB, 3, 4, 5, 6, 7, 8},
       {}},
      {"junk before, next frame after",
       {0xFF, 0x11, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0xFF, 0xC0, 9},
       kFrameOk,
       header,
       {0xFF, 0xC0, 9}},
      {"no closing END keeps everything", {0xC0, 0x01, 0x02}, kPacketError, {}, {0xC0, 0x01, 0x02}},
      {"no END at all", {0x01, 0x02}, kPacketError, {}, {0x01, 0x02}},
      {"ESC pending at the end", {0xC0, 1, 2, 0xDB}, kPacketError, {}, {0xC0, 1, 2, 0xDB}},
      {"bad escape drops through the bad byte",
       {0xC0, 0x01, 0xDB, 0x41, 0x02, 0xC0},
       kPacketError,
       {},
       {0x02, 0xC0}},
      {"bad escape as the last byte keeps everything",
       {0xC0, 0x01, 0xDB, 0x41},
       kPacketError,
       {},
       {0xC0, 0x01, 0xDB, 0x41}},
      {"short frame is consumed", {0xC0, 1, 2, 3, 0xC0, 0xAA}, kPacketError, {1, 2, 3}, {0xAA}},
      {"three ENDs give an empty frame", {0xC0, 0xC0, 0xC0, 0x55}, kPacketError, {}, {0x55}},
      {"empty", {}, kPacketError, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes src = c.src;
    // The 0x77 padding lies beyond srcLen. The expected results show the decoder never reads past
    // the length it is given.
    src.resize(src.size() + 4, 0x77);  // capacity past the valid bytes stays unread
    Bytes dest(64, 0);
    // The value 99 proves that every case writes decodedLen, with 0 on each failure that yields no
    // frame.
    size_t decodedLen = 99;
    size_t srcLen = c.src.size();
    EXPECT_EQ(DecodeFrame(src, dest, decodedLen, srcLen), c.status);
    ASSERT_EQ(decodedLen, c.decoded.size());
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + decodedLen), c.decoded);
    ASSERT_EQ(srcLen, c.remaining.size());
    EXPECT_EQ(Bytes(src.begin(), src.begin() + srcLen), c.remaining);
  }
}

TEST(DecodeFrame, FrameLargerThanDestIsConsumedAndRejectedWithoutWritingPast) {
  Bytes src = {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xC0, 0x42};
  Bytes dest(12, 0xEE);
  // dest is 12 bytes but the decoder sees only its first 8. The 0xEE tail proves a 10-byte frame
  // is rejected without writing past the span.
  auto destView = std::span<uint8_t>(dest).first(8);
  size_t decodedLen = 0;
  size_t srcLen = src.size();
  EXPECT_EQ(DecodeFrame(src, destView, decodedLen, srcLen), kPacketError);
  EXPECT_EQ(decodedLen, 0u);
  ASSERT_EQ(srcLen, 1u);
  EXPECT_EQ(src[0], 0x42);
  EXPECT_EQ(Bytes(dest.begin() + 8, dest.end()), Bytes(4, 0xEE));
}

TEST(DecodeFrame, SrcLenBeyondTheBufferIsClamped) {
  Bytes src = {0xC0, 1, 2};
  Bytes dest(16, 0);
  size_t decodedLen = 0;
  size_t srcLen = 1000;
  EXPECT_EQ(DecodeFrame(src, dest, decodedLen, srcLen), kPacketError);
  // srcLen 1000 is cut down to the buffer's 3 bytes. Because no frame closes, all 3 bytes stay.
  EXPECT_EQ(srcLen, 3u);
}

TEST(FrameRoundTrip, RandomPacketsSurviveEncodingAndDecoding) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 8 to 607, so every packet meets the 8-byte minimum for kFrameOk.
    const size_t size = 8 + rng() % 600;
    Bytes packet(size);
    // Bias towards the bytes that need escaping.
    for (auto& b : packet) {
      const auto r = rng() % 4;
      b = r == 0 ? 0xC0 : r == 1 ? 0xDB : static_cast<uint8_t>(rng());
    }
    Bytes frame = Encode(packet);
    Bytes dest(kCmdRecordSize);
    size_t decodedLen = 0;
    size_t srcLen = frame.size();
    ASSERT_EQ(DecodeFrame(frame, dest, decodedLen, srcLen), kFrameOk);
    ASSERT_EQ(decodedLen, size);
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), dest.begin()));
    // The decoder stops at the closing END, so the five trailer bytes are what is left in the
    // frame.
    EXPECT_EQ(srcLen, kFrameTrailerLength);  // only the trailer is left
  }
}

TEST(SealPacket, StoresTheCheckWordBehindThePayload) {
  Bytes record(32, 0xEE);
  // The header is laid out little-endian: code 0x93, 0x1234 stored as 0x34 0x12, three single
  // bytes, then length 3 as 0x03 0x00 at offsets 6 and 7.
  PutFrameHeader(record, 0x93, 0x1234, 0x58, 0x11, 0x05, 3);
  record[8] = 0xA0;
  record[9] = 0xA1;
  record[10] = 0xA2;
  // 8 header bytes + 3 payload bytes + 2 check bytes = 13 is the returned packet size. record[13]
  // keeps its 0xEE fill.
  ASSERT_EQ(SealPacket(record), 13u);
  const Bytes expected =
      WithCheck({0x93, 0x34, 0x12, 0x58, 0x11, 0x05, 0x03, 0x00, 0xA0, 0xA1, 0xA2});
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 13), expected);
  EXPECT_EQ(record[13], 0xEE);
}

TEST(SealPacket, RefusesALengthFieldPastTheRecord) {
  Bytes record(12, 0xEE);
  // Length 3 needs 8 + 3 + 2 = 13 bytes, one more than the record holds. SealPacket returns 0 and
  // writes no check word.
  PutFrameHeader(record, 0x55, 0, 0, 0, 0, 3);  // needs 13 bytes
  EXPECT_EQ(SealPacket(record), 0u);
  EXPECT_EQ(record[8], 0xEE);
  EXPECT_EQ(record[11], 0xEE);
}

struct CheckCase {
  const char* name;
  Bytes reply;
  uint8_t result;
};

TEST(CheckReply, Cases) {
  Bytes corrupt = WithCheck({0xA5, 0, 0, 0x58, 0, 0, 0x02, 0x00, 0x06, 0x00});
  // Flipping one bit of the last check byte is enough to make the check fail.
  corrupt.back() ^= 0x01;
  const std::vector<CheckCase> cases = {
      {"length 2: result code", WithCheck({0xA5, 0, 0, 0x58, 0, 0, 0x02, 0x00, 0x06, 0x00}), 0x06},
      {"length 1: failure code", WithCheck({0xA5, 0, 0, 0x58, 0, 0, 0x01, 0x00, 0x2B}), 0x2B},
      {"length 0: byte 8 is the check word's low byte",
       WithCheck({0xA5, 0, 0, 0x58, 0, 0, 0x00, 0x00}),
       static_cast<uint8_t>(ReferenceChk16({0xA5, 0, 0, 0x58, 0, 0, 0, 0}, 8) & 0xFF)},
      {"length 3: success", WithCheck({0xA5, 0, 0, 0x58, 0, 0, 0x03, 0x00, 0x07, 8, 9}), 0x00},
      {"long payload", WithCheck({0xA5, 0, 0, 0x58, 0, 0,  0x10, 0x00, 1,  2,  3,  4,
                                  5,    6, 7, 8,    9, 10, 11,   12,   13, 14, 15, 16}),
       0x00},
      {"bad check word", corrupt, kCheckError},
      {"shorter than a header", {0xA5, 0, 0, 0x58}, kPacketError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record = c.reply;
    // The zero padding goes past the reply, but the length passed to CheckReply is the reply's own
    // size, so the padding is never checked.
    record.resize(64, 0);
    EXPECT_EQ(CheckReply(record, c.reply.size()), c.result);
  }
}

TEST(CheckReply, LengthBeyondTheRecordIsAPacketError) {
  const Bytes record(16, 0);
  // A length of 17 against a 16-byte record is refused before anything is read.
  EXPECT_EQ(CheckReply(record, 17), kPacketError);
}

}  // namespace
}  // namespace tarvek
