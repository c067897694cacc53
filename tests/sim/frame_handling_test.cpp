/*
 * Tests how a SimUnit frames, checks and answers host packets. It reassembles split frames and
 * skips junk, extra END bytes and the five-byte 0xFF trailers between frames. It answers damaged
 * packets with 0x20 and drops undecodable frames without a reply. It also checks the command log
 * and its limit, and how output goes to a sink: in chunks of a set size, and in order when the
 * sink feeds the next command from inside its callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_unit.h"
#include "tests/sim/host_packets.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// The identity reply keeps its text length in bytes 6 and 7 and the text from byte 28.
std::string IdentityText(const std::vector<uint8_t>& reply) {
  const size_t n = static_cast<size_t>(reply[6] | (reply[7] << 8));
  return std::string(reply.begin() + 28, reply.begin() + 28 + static_cast<std::ptrdiff_t>(n));
}

TEST(SimFrames, ProbeGetsTheIdentificationReply) {
  struct Case {
    UnitIdentity identity;
    std::string text;
  };
  for (const auto& [identity, text] : {Case{UnitIdentity::Programmer(), "TarvekIFN V1.0"},
                                       Case{UnitIdentity::Programmer("V2.3"), "TarvekIFN V2.3"},
                                       Case{UnitIdentity::Generic(), "TarvekXXX-XX V1.0"}}) {
    SimUnit unit(UnitConfig{.identity = identity});
    unit.Feed(kProbe);
    const auto frames = DecodeStream(unit.TakeOutput());
    ASSERT_EQ(frames.size(), 1u);
    const auto& reply = frames.front();
    EXPECT_EQ(reply[0], 0xA3);
    EXPECT_EQ(reply[1], 0xA5);
    EXPECT_EQ(reply[2], 0x35);
    EXPECT_EQ(IdentityText(reply), text);
    // 28 header bytes, the text, and a NUL. The NUL counts toward the bytes after the header, but
    // the length field covers only the text.
    ASSERT_EQ(reply.size(), 28 + text.size() + 1);
    EXPECT_EQ(reply.back(), 0x00);  // the n + 1 bytes the host reads end in a NUL
  }
}

TEST(SimFrames, ABareIdentificationEndsRightAfterItsText) {
  SimUnit unit(UnitConfig{.identityNul = false});
  unit.Feed(kProbe);
  const auto frames = DecodeStream(unit.TakeOutput());
  ASSERT_EQ(frames.size(), 1u);
  const auto& reply = frames.front();
  EXPECT_EQ(IdentityText(reply), "TarvekIFN V1.0");
  // With identityNul false the reply ends after the 14 text bytes, so its last byte is the final
  // '0' of "V1.0".
  ASSERT_EQ(reply.size(), 28u + 14u);
  EXPECT_EQ(reply.back(), '0');
}

TEST(SimFrames, ACommandSplitAtEveryOffsetGetsTheSameReply) {
  const auto frame = Frame(ReadBlockPacket(0x9B, 0));
  SimUnit reference;
  reference.Feed(frame);
  const auto expected = reference.TakeOutput();
  ASSERT_FALSE(expected.empty());
  // closingEnd is the index of the closing END. A cut at or below it has not fed that byte yet, so
  // no reply can have left. Any later cut has fed the whole frame.
  const size_t closingEnd = frame.size() - 6;  // the trailer of five 0xFF follows it
  for (size_t cut = 1; cut < frame.size(); ++cut) {
    SimUnit unit;
    unit.Feed(std::span(frame).first(cut));
    auto output = unit.TakeOutput();
    EXPECT_EQ(output.empty(), cut <= closingEnd) << cut;
    unit.Feed(std::span(frame).subspan(cut));
    const auto rest = unit.TakeOutput();
    output.insert(output.end(), rest.begin(), rest.end());
    // The parts joined must match the unsplit reply byte for byte.
    EXPECT_EQ(output, expected) << cut;
  }
}

TEST(SimFrames, EscapedBytesInAPacketArriveIntact) {
  // Program a block full of END and ESC bytes, then read it back.
  SimUnit unit;
  std::vector<uint8_t> data(4096);
  // Alternating END (0xC0) and ESC (0xDB) makes every data byte need escaping on the wire in both
  // directions.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (i % 2 == 0) ? 0xC0 : 0xDB;
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x95, 0, data))), 0);
  const auto reply = OnlyReply(unit, ReadBlockPacket(0x9B, 0));
  ASSERT_TRUE(CheckWordOk(reply));
  const auto payload = PayloadOf(reply);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), data.begin(), data.end()));
}

TEST(SimFrames, JunkAndDoubleEndsBetweenFramesAreSkipped) {
  SimUnit unit;
  std::vector<uint8_t> stream{0x11, 0xFF, 0x22};
  const auto first = Frame(OperationPacket(0x05));
  stream.insert(stream.end(), first.begin(), first.end());
  // The two ENDs in a row make an empty frame, which is skipped without a reply.
  stream.push_back(0xC0);  // an extra END: the next frame opens at the second one
  stream.insert(stream.end(), kProbe.begin(), kProbe.end());
  unit.Feed(stream);
  const auto frames = DecodeStream(unit.TakeOutput());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0], 0x93);
  EXPECT_EQ(frames[1][0], 0xA3);
  // 3 junk bytes plus the five 0xFF trailers after the first frame and after the probe.
  EXPECT_EQ(unit.Stats().bytesDiscarded, 3u + 5u + 5u);  // the junk and both trailers
}

TEST(SimFrames, RepliesEchoTheCommandHeader) {
  SimUnit unit;
  const auto reply = OnlyReply(unit, OperationPacket(0x05));
  // 8 header bytes, a 1-byte result and a 2-byte check word. The echo keeps the code, the param
  // 0x0005 and the three chip bytes, and the length field is 1.
  ASSERT_EQ(reply.size(), 11u);
  EXPECT_EQ(reply[0], 0x93);
  EXPECT_EQ(reply[1], 0x05);
  EXPECT_EQ(reply[2], 0x00);
  EXPECT_EQ(reply[3], kFamily);
  EXPECT_EQ(reply[4], kSeries);
  EXPECT_EQ(reply[5], kIndex);
  EXPECT_EQ(reply[6], 1);
  EXPECT_EQ(reply[7], 0);
  EXPECT_TRUE(CheckWordOk(reply));
}

TEST(SimFrames, DamagedPacketsAreAnsweredWithPacketError) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
  };
  auto badCheck = OperationPacket(0x05);
  badCheck.back() ^= 0x01;
  auto longLength = OperationPacket(0x05);
  // The length field claims one byte more than the payload has.
  longLength[6] = static_cast<uint8_t>(longLength[6] + 1);
  auto shortLength = Packet(0x93, 0x05, JobSettingsBlock({}));
  // The extra byte goes in front of the check word, so the payload runs one byte past its length
  // field.
  shortLength.insert(shortLength.end() - 2, 0x00);  // one byte more than the field says
  for (const auto& [name, packet] :
       {Case{"check word", badCheck}, Case{"long", longLength}, Case{"short", shortLength}}) {
    SimUnit unit;
    const auto reply = OnlyReply(unit, packet);
    EXPECT_EQ(reply[0], 0x93) << name;
    EXPECT_EQ(ResultOf(reply), 0x20) << name;
    EXPECT_TRUE(CheckWordOk(reply)) << name;
    EXPECT_EQ(unit.Stats().packetErrors, 1u) << name;
    // A damaged packet is counted in packetErrors and left out of the command log.
    EXPECT_TRUE(unit.Received().empty()) << name;
  }
}

TEST(SimFrames, UndecodableFramesGetNoReply) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  for (const auto& [name, bytes] :
       {Case{"bad escape", {0xC0, 0x93, 0xDB, 0x41, 0x05, 0x00, 0x58, 0x02, 0x07, 0x00, 0xC0}},
        Case{"short", {0xC0, 0x93, 0x05, 0x00, 0xC0}}}) {
    SimUnit unit;
    unit.Feed(bytes);
    EXPECT_TRUE(unit.TakeOutput().empty()) << name;
    EXPECT_EQ(unit.Stats().framesUndecodable, 1u) << name;
  }
}

TEST(SimFrames, NoiseWithoutEndNeverFillsTheUnit) {
  SimUnit unit;
  std::vector<uint8_t> noise(100000, 0x55);
  noise[0] = 0xC0;  // opens a frame that never closes
  unit.Feed(noise);
  unit.Feed(kProbe);
  EXPECT_EQ(DecodeStream(unit.TakeOutput()).size(), 1u);  // the unit still answers
  // The unit discards the unclosed noise rather than buffering it all, so at least the 99999 bytes
  // after the opening END are counted and the probe is still answered.
  EXPECT_GE(unit.Stats().bytesDiscarded, noise.size() - 1);
}

TEST(SimFrames, CommandsAreLoggedInOrder) {
  SimUnit unit;
  unit.Feed(kProbe);
  unit.Feed(Frame(OperationPacket(0x03)));
  unit.Feed(Frame(ReadBlockPacket(0x9B, 8)));
  ASSERT_EQ(unit.Received().size(), 3u);
  EXPECT_EQ(unit.Received()[0].code, 0xA3);
  EXPECT_EQ(unit.Received()[1].code, 0x93);
  EXPECT_EQ(unit.Received()[1].param, 0x03);
  EXPECT_EQ(unit.Received()[2].code, 0x9B);
  EXPECT_EQ(unit.Received()[2].param, 8);
  // The logged packet is the decoded packet: an 8-byte header, the 80-byte settings block and the
  // check word.
  EXPECT_EQ(unit.Received()[2].packet.size(), 8u + 80u + 2u);
}

TEST(SimFrames, TheCommandLogKeepsTheLatest) {
  // With a limit of 2 the oldest entry (block 0) is dropped.
  SimUnit unit(UnitConfig{.commandLogLimit = 2});
  for (const uint16_t block : {uint16_t{0}, uint16_t{4}, uint16_t{8}}) {
    unit.Feed(Frame(ReadBlockPacket(0x9B, block)));
  }
  ASSERT_EQ(unit.Received().size(), 2u);
  EXPECT_EQ(unit.Received()[0].param, 4);
  EXPECT_EQ(unit.Received()[1].param, 8);
}

TEST(SimFrames, SinkGetsPiecesOfTheChosenSize) {
  SimUnit unit;
  std::vector<size_t> pieces;
  std::vector<uint8_t> received;
  unit.SetOutputChunkSize(100);
  unit.SetOutputSink([&](std::span<const uint8_t> bytes) {
    pieces.push_back(bytes.size());
    received.insert(received.end(), bytes.begin(), bytes.end());
  });
  unit.Feed(Frame(ReadBlockPacket(0x9B, 0)));
  ASSERT_GT(pieces.size(), 1u);
  // Every piece but the last is exactly 100 bytes. With a sink set, nothing is left for
  // TakeOutput.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i], 100u);
  const auto frames = DecodeStream(received);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(PayloadOf(frames[0]).size(), 4096u);
  EXPECT_TRUE(unit.TakeOutput().empty());
}

TEST(SimFrames, ASinkThatAnswersAtOnceIsServedInOrder) {
  // A host that sends the next command from inside its receive handler: 40 reads back to back.
  SimUnit unit;
  std::vector<uint16_t> blocksAnswered;
  unit.SetOutputSink([&](std::span<const uint8_t> bytes) {
    for (const auto& reply : DecodeStream(bytes)) {
      // Reply bytes 1 and 2 echo the param, which is the block number.
      blocksAnswered.push_back(static_cast<uint16_t>(reply[1] | (reply[2] << 8)));
      if (blocksAnswered.size() < 40) {
        // Feed is called again from inside the sink, and the replies still come back in the order
        // the reads were sent: 0, 1, ..., 15, 0, ...
        unit.Feed(Frame(ReadBlockPacket(0x9B, static_cast<uint16_t>(blocksAnswered.size() % 16))));
      }
    }
  });
  unit.Feed(Frame(ReadBlockPacket(0x9B, 0)));
  ASSERT_EQ(blocksAnswered.size(), 40u);
  for (size_t i = 0; i < blocksAnswered.size(); ++i) EXPECT_EQ(blocksAnswered[i], i % 16);
}

}  // namespace
}  // namespace tarvek::sim
