/*
 * Tests how faults added through Faults() change the way a SimUnit answers framed host packets,
 * built with the helpers in host_packets, while the unit otherwise keeps working. Each test adds
 * faults with a FaultTrigger (command code, optional param, occurrence and an off-line-only flag),
 * then feeds frames and reads the decoded replies, the chip contents or the unit's state flags.
 * The cases show which matching commands a trigger fires on and what each fault kind does: it
 * changes the result byte, spoils the check word, drops, delays or ignores the reply, adds bytes
 * before or inside the reply, or silences the unit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_unit.h"
#include "tests/sim/host_packets.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// A 0x95 program packet for `block`, carrying 4096 pattern bytes seeded with the block's low byte,
// so each block writes different data.
std::vector<uint8_t> ProgramBlock(uint16_t block) {
  return ProgramPacket(0x95, block, Pattern(4096, static_cast<uint8_t>(block)));
}

// The trigger's param picks a block number, and occurrence counts matching commands: with no
// occurrence only the first match fires, 3 fires on the third 0x95 (block 8), and 0 fires on every
// match. A trigger on 0x9B never matches these 0x95 packets.
TEST(SimFaults, ErrorCodeAtAChosenBlock) {
  struct Case {
    FaultTrigger when;
    std::vector<int> results;  // for blocks 0, 4, 8, 12
  };
  const Case cases[] = {
      {{.command = 0x95, .param = 8}, {0, 0, 0x2C, 0}},
      {{.command = 0x95}, {0x2C, 0, 0, 0}},
      {{.command = 0x95, .occurrence = 3}, {0, 0, 0x2C, 0}},
      {{.command = 0x95, .occurrence = 0}, {0x2C, 0x2C, 0x2C, 0x2C}},
      {{.command = 0x9B}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SimUnit unit;
    unit.Faults().Add(Fault::ErrorCode(c.when, 0x2C));
    std::vector<int> results;
    for (const uint16_t block : {uint16_t{0}, uint16_t{4}, uint16_t{8}, uint16_t{12}}) {
      // A result of 0 is the unit's normal success answer, and 0x2C is the injected code.
      results.push_back(ResultOf(OnlyReply(unit, ProgramBlock(block))));
    }
    EXPECT_EQ(results, c.results);
  }
}

// The preloaded byte keeps the chip non-blank, so a faulted 0x93 operation 0x03 still answers with
// its own code but does not touch the chip.
TEST(SimFaults, AnInjectedErrorLeavesTheChipAlone) {
  SimUnit unit;
  unit.Faults().Add(Fault::ErrorCode({.command = 0x93, .param = 0x03}, 0x40));
  unit.Chip().PreloadMain(0, std::vector<uint8_t>{0x00});
  const auto reply = OnlyReply(unit, OperationPacket(0x03));
  EXPECT_EQ(reply[0], 0x93);
  EXPECT_EQ(ResultOf(reply), 0x40);
  EXPECT_FALSE(unit.Chip().IsBlank());
}

TEST(SimFaults, ErrorCodeOnTheProbe) {
  SimUnit unit;
  unit.Faults().Add(Fault::ErrorCode({.command = 0xA3}, 0x20));
  // kProbe is already framed, so it is fed raw rather than through Exchange.
  unit.Feed(kProbe);
  const auto frames = DecodeStream(unit.TakeOutput());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], 0xA3);
  EXPECT_EQ(ResultOf(frames[0]), 0x20);
}

TEST(SimFaults, BadCheckWord) {
  SimUnit unit;
  unit.Faults().Add(Fault::BadCheckWord({.command = 0x9B}));
  const auto reply = OnlyReply(unit, ReadBlockPacket(0x9B, 0));
  // The reply has the 8-byte header, the 4096-byte block and the 2-byte check word. The trigger
  // has no occurrence, so the second read gets a good check word.
  EXPECT_EQ(reply.size(), 8u + 4096u + 2u);
  EXPECT_FALSE(CheckWordOk(reply));
  EXPECT_TRUE(CheckWordOk(OnlyReply(unit, ReadBlockPacket(0x9B, 0))));  // once only
}

TEST(SimFaults, DroppedReplyStillCarriesOutTheCommand) {
  SimUnit unit;
  unit.Faults().Add(Fault::DropReply({.command = 0x95}));
  // No reply comes back, yet the program step still ran, and the next program command is answered
  // as usual.
  EXPECT_TRUE(Exchange(unit, ProgramBlock(0)).empty());
  EXPECT_FALSE(unit.Chip().IsBlank());
  EXPECT_EQ(Exchange(unit, ProgramBlock(4)).size(), 1u);
}

TEST(SimFaults, DelayedReplyLeavesAfterTheGivenTicks) {
  SimUnit unit;
  std::vector<uint8_t> received;
  unit.SetOutputSink([&](std::span<const uint8_t> bytes) {
    received.insert(received.end(), bytes.begin(), bytes.end());
  });
  // The delay counts Tick calls: after 2 ticks nothing has left, and the third releases the
  // delayed reply and then the probe reply queued behind it, in arrival order.
  unit.Faults().Add(Fault::DelayReply({.command = 0x93, .param = 0x05}, 3));
  unit.Feed(Frame(OperationPacket(0x05)));
  unit.Feed(kProbe);  // answered at once, but queued behind the delayed reply
  unit.Tick(2);
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(unit.HasDelayedOutput());
  unit.Tick();
  const auto frames = DecodeStream(received);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][0], 0x93);
  EXPECT_EQ(frames[1][0], 0xA3);
  EXPECT_FALSE(unit.HasDelayedOutput());
}

TEST(SimFaults, GarbageBeforeAReplyIsOutsideItsFrame) {
  SimUnit unit;
  const std::vector<uint8_t> garbage{0x12, 0xDB, 0x00, 0xFF};
  // The garbage includes an ESC byte, but it comes before the reply's opening END, so the decoder
  // skips it and the frame that follows decodes with result 0 and a good check word.
  unit.Faults().Add(Fault::GarbageBefore({.command = 0x93}, garbage));
  unit.Feed(Frame(OperationPacket(0x05)));
  const auto bytes = unit.TakeOutput();
  ASSERT_GT(bytes.size(), garbage.size());
  EXPECT_TRUE(std::equal(garbage.begin(), garbage.end(), bytes.begin()));
  const auto frames = DecodeStream(bytes);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(ResultOf(frames[0]), 0);
  EXPECT_TRUE(CheckWordOk(frames[0]));
}

TEST(SimFaults, GarbageInsideAReplyBreaksIt) {
  struct Case {
    const char* name;
    std::vector<uint8_t> garbage;
    size_t offset;
    bool decodes;  // still a frame, but the check word no longer fits
  };
  // The offset indexes the encoded output, as bytes[offset] shows. Plain bytes keep a frame that
  // decodes but whose check word no longer fits. ESC followed by a byte that is not a valid escape
  // makes the frame impossible to decode, so DecodeStream returns nothing.
  for (const auto& [name, garbage, offset, decodes] :
       {Case{"plain bytes", {0x41, 0x42}, 3, true}, Case{"bad escape", {0xDB, 0x41}, 5, false}}) {
    SimUnit unit;
    unit.Faults().Add(Fault::GarbageInside({.command = 0x93}, garbage, offset));
    unit.Feed(Frame(OperationPacket(0x05)));
    const auto bytes = unit.TakeOutput();
    EXPECT_EQ(bytes[offset], garbage[0]) << name;
    const auto frames = DecodeStream(bytes);
    if (decodes) {
      ASSERT_EQ(frames.size(), 1u) << name;
      EXPECT_FALSE(CheckWordOk(frames[0])) << name;
    } else {
      EXPECT_TRUE(frames.empty()) << name;
    }
  }
}

TEST(SimFaults, VanishedUnitAnswersNothingFromThenOn) {
  SimUnit unit;
  // Blocks 0 and 4 are answered. Block 8 fires the fault, and from then on nothing, the probe
  // included, gets a reply.
  unit.Faults().Add(Fault::Vanish({.command = 0x95, .param = 8}));
  EXPECT_EQ(Exchange(unit, ProgramBlock(0)).size(), 1u);
  EXPECT_EQ(Exchange(unit, ProgramBlock(4)).size(), 1u);
  EXPECT_TRUE(Exchange(unit, ProgramBlock(8)).empty());
  EXPECT_TRUE(unit.Vanished());
  EXPECT_TRUE(Exchange(unit, OperationPacket(0x05)).empty());
  unit.Feed(kProbe);
  EXPECT_TRUE(unit.TakeOutput().empty());
  // The block that made it vanish was not carried out.
  EXPECT_EQ(unit.Chip().MainFlash()[8 * 1024], 0xFF);
}

TEST(SimFaults, AnIgnoredCommandIsNeitherCarriedOutNorAnswered) {
  SimUnit unit;
  // Unlike Vanish, Ignore hits only the first 0x95, so block 0 is neither written nor answered
  // while block 4 succeeds.
  unit.Faults().Add(Fault::Ignore({.command = 0x95}));
  EXPECT_TRUE(Exchange(unit, ProgramBlock(0)).empty());
  EXPECT_TRUE(unit.Chip().IsBlank());
  EXPECT_FALSE(unit.Vanished());
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramBlock(4))), 0);
}

// A unit in off-line mode that answers no command but goes on programming the chips it is given
// and reporting them; on-line the same fault does not fire and is not counted.
TEST(SimFaults, IgnoringInOfflineModeOnlyKeepsTheRunsReporting) {
  SimUnit unit;
  // With no command or param and occurrence 0 the trigger matches every command, but inOffline
  // limits it to off-line mode, so the 0x05 operation before StartOfflinePacket is still answered.
  unit.Faults().Add(
      Fault::Ignore({.command = {}, .param = {}, .occurrence = 0, .inOffline = true}));
  EXPECT_EQ(ResultOf(OnlyReply(unit, OperationPacket(0x05))), 0);
  OnlyReply(unit, JobHeaderPacket(5, JobHeaderBlock({})));
  OnlyReply(unit, StartOfflinePacket());
  ASSERT_TRUE(unit.OfflineMode());

  unit.Feed(kProbe);
  EXPECT_TRUE(unit.TakeOutput().empty());
  EXPECT_TRUE(Exchange(unit, JobHeaderPacket(6, JobHeaderBlock({}))).empty());
  EXPECT_TRUE(Exchange(unit, OperationPacket(0x05)).empty());
  EXPECT_TRUE(unit.OfflineMode());  // the header that would end it was not taken

  // Each inserted chip makes the unit send report frames by itself, starting with one whose code
  // byte is 0xFD, even though every command gets no answer.
  for (int chip = 0; chip < 2; ++chip) {
    unit.InsertChip(SimChip());
    const auto reports = DecodeStream(unit.TakeOutput());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front()[0], 0xFD);
    EXPECT_EQ(reports.back()[1], 0xF0);
    EXPECT_EQ(reports.back()[2], 0x06);
  }
}

// All three faults fire on the same 0x93 reply: it leaves only after 5 ticks, carries 0x45 in its
// result byte (index 8, right after the 8-byte header) and has a check word that does not fit.
TEST(SimFaults, FaultsCombineOnOneReply) {
  SimUnit unit;
  unit.Faults().Add(Fault::BadCheckWord({.command = 0x93}));
  unit.Faults().Add(Fault::DelayReply({.command = 0x93}, 5));
  unit.Faults().Add(Fault::ErrorCode({.command = 0x93}, 0x45));
  unit.Feed(Frame(OperationPacket(0x05)));
  EXPECT_TRUE(unit.TakeOutput().empty());
  unit.Tick(5);
  const auto frames = DecodeStream(unit.TakeOutput());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][8], 0x45);
  EXPECT_FALSE(CheckWordOk(frames[0]));
}

// Faults are held per unit: the healthy unit answers the same operation with 0.
TEST(SimFaults, TwoUnitsKeepTheirOwnFaults) {
  SimUnit faulty;
  SimUnit healthy;
  faulty.Faults().Add(Fault::ErrorCode({.command = 0x93}, 0x0B));
  EXPECT_EQ(ResultOf(OnlyReply(faulty, OperationPacket(0x05))), 0x0B);
  EXPECT_EQ(ResultOf(OnlyReply(healthy, OperationPacket(0x05))), 0);
}

}  // namespace
}  // namespace tarvek::sim
