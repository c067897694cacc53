/*
 * Tests how a SimUnit takes a firmware upgrade: numbered 0xB7 blocks are unmasked, checked and
 * stored, a finish packet makes the unit restart, and the unit then answers with the identity from
 * UnitConfig::identityAfterUpgrade. Blocks must come in order starting from 0. A malformed block
 * gets 0x20 and stores nothing, and block 0 starts the count again. restartTicks makes the unit
 * deaf to every frame until that many Tick calls have passed after the finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/little_endian.h"
#include "sim/sim_unit.h"
#include "tests/sim/host_packets.h"
#include "tests/support/firmware_file_writer.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// The firmware with the fourth byte of every group cleared: what a unit can receive.
std::vector<uint8_t> Receivable(std::vector<uint8_t> firmware) {
  // FirmwareBlockPacket carries only the first three bytes of each 4-byte group, so the stored
  // image has zeros in the fourth.
  for (size_t i = 3; i < firmware.size(); i += 4) firmware[i] = 0;
  return firmware;
}

TEST(SimFirmware, BlocksAreRecoveredAndAcknowledgedWith6) {
  SimUnit unit(UnitConfig{.identityAfterUpgrade = UnitIdentity::Programmer("V1.1")});
  const auto firmware = tarvek::testing::DummyFirmwarePayload(5 * 2048);
  for (uint8_t block = 0; block < 5; ++block) {
    // Each block gets its own mask and filler seed, so the unit has to undo a different masking
    // every time.
    const auto packet = FirmwareBlockPacket(block, std::span(firmware).subspan(block * 2048u, 2048),
                                            static_cast<uint16_t>(0xC0DB + block),
                                            static_cast<uint8_t>(block * 31));
    const auto reply = OnlyReply(unit, packet);
    EXPECT_EQ(reply[0], 0xB7);
    EXPECT_EQ(ResultOf(reply), 6) << int{block};
  }
  EXPECT_EQ(unit.Firmware().BlocksReceived(), 5u);
  const auto image = unit.Firmware().Image();
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), Receivable(firmware));
  // The log shows the block number as param (3), not the raw header word, whose low byte holds
  // block * 4.
  EXPECT_EQ(unit.Received()[3].param, 3);  // faults see the block number

  OnlyReply(unit, JobHeaderPacket(5, JobHeaderBlock({})));
  OnlyReply(unit, StartOfflinePacket());
  ASSERT_TRUE(unit.OfflineMode());
  // The finish is not answered. It ends off-line mode, keeps the job header and switches the
  // identity.
  EXPECT_TRUE(Exchange(unit, FirmwareFinishPacket()).empty());
  EXPECT_FALSE(unit.OfflineMode());  // the unit restarted
  EXPECT_TRUE(unit.Job().HasHeader());
  EXPECT_TRUE(unit.Firmware().Finished());
  EXPECT_EQ(unit.Identity().text, "TarvekIFN V1.1");
}

TEST(SimFirmware, MalformedBlocksAreRefused) {
  const auto firmware = tarvek::testing::DummyFirmwarePayload(2048);
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
  };
  auto outOfOrder = FirmwareBlockPacket(2, firmware, 0x1111, 5);
  auto oddNumber = FirmwareBlockPacket(0, firmware, 0x1111, 5);
  // The block byte becomes 2, which is not a multiple of 4. Dropping the check word and rebuilding
  // through Packet makes the check word valid again, so the packet is refused for its content.
  oddNumber[1] = 2;
  oddNumber.resize(oddNumber.size() - 2);
  auto filler = FirmwareBlockPacket(0, firmware, 0x1111, 5);
  // Index 8 + 2048 + 3 is the fourth byte of the first filler group, which FirmwareBlockPacket
  // always leaves 0.
  filler[8 + 2048 + 3] = 0x01;  // a filler group with a non-zero fourth byte
  filler.resize(filler.size() - 2);
  for (const auto& [name, packet] :
       {Case{"out of order", outOfOrder},
        Case{"block not a multiple of 4",
             Packet(oddNumber[0], GetU16(oddNumber, 1), std::span(oddNumber).subspan(8))},
        Case{"filler", Packet(filler[0], GetU16(filler, 1), std::span(filler).subspan(8))},
        Case{"short", Packet(0xB7, 0, std::vector<uint8_t>(2048, 0))}}) {
    SimUnit unit;
    EXPECT_EQ(ResultOf(OnlyReply(unit, packet)), 0x20) << name;
    EXPECT_EQ(unit.Firmware().BlocksReceived(), 0u) << name;
  }
}

TEST(SimFirmware, BlockZeroStartsAgain) {
  SimUnit unit;
  const auto firmware = tarvek::testing::DummyFirmwarePayload(2048);
  OnlyReply(unit, FirmwareBlockPacket(0, firmware, 1, 1));
  OnlyReply(unit, FirmwareBlockPacket(1, firmware, 1, 1));
  // A second block 0 is accepted and resets the count from 2 to 1.
  EXPECT_EQ(ResultOf(OnlyReply(unit, FirmwareBlockPacket(0, firmware, 2, 2))), 6);
  EXPECT_EQ(unit.Firmware().BlocksReceived(), 1u);
}

std::string IdentityAfterProbe(SimUnit& unit) {
  unit.Feed(kProbe);
  const auto frames = DecodeStream(unit.TakeOutput());
  if (frames.empty()) return "(silent)";
  const auto& reply = frames.front();
  // The text length sits in header bytes 6 and 7 and the text starts at byte 28.
  const size_t n = static_cast<size_t>(reply[6] | reply[7] << 8);
  return std::string(reply.begin() + 28, reply.begin() + 28 + static_cast<std::ptrdiff_t>(n));
}

// A restarting unit takes in nothing, not even a probe, until its restart time has passed; then
// it is a unit with the new firmware.
TEST(SimFirmware, AfterTheFinishTheUnitIsDeafForItsRestartTime) {
  // The 7 ticks before the finish do not count toward the 50 restart ticks.
  SimUnit unit(
      UnitConfig{.identityAfterUpgrade = UnitIdentity::Programmer("V1.1"), .restartTicks = 50});
  unit.Tick(7);
  EXPECT_EQ(IdentityAfterProbe(unit), "TarvekIFN V1.0");
  EXPECT_TRUE(Exchange(unit, FirmwareFinishPacket()).empty());
  EXPECT_TRUE(unit.Restarting());
  EXPECT_EQ(IdentityAfterProbe(unit), "(silent)");
  unit.Tick(49);
  EXPECT_EQ(IdentityAfterProbe(unit), "(silent)");
  EXPECT_TRUE(Exchange(unit, OperationPacket(0x05)).empty());
  // Three frames came in while deaf: two probes and one operation.
  EXPECT_EQ(unit.Stats().framesWhileRestarting, 3u);
  // Tick 50 after the finish ends the restart.
  unit.Tick(1);
  EXPECT_FALSE(unit.Restarting());
  EXPECT_EQ(IdentityAfterProbe(unit), "TarvekIFN V1.1");
  EXPECT_EQ(ResultOf(OnlyReply(unit, OperationPacket(0x05))), 0);
}

TEST(SimFirmware, WithoutARestartTimeTheNewIdentityAnswersAtOnce) {
  SimUnit unit(UnitConfig{.identityAfterUpgrade = UnitIdentity::Programmer("V1.1")});
  EXPECT_TRUE(Exchange(unit, FirmwareFinishPacket()).empty());
  EXPECT_EQ(IdentityAfterProbe(unit), "TarvekIFN V1.1");
}

TEST(SimFirmware, AWrongFinishChangesNothing) {
  // restartTicks 100 would make any restart visible through Restarting().
  SimUnit unit(
      UnitConfig{.identityAfterUpgrade = UnitIdentity::Programmer("V9.9"), .restartTicks = 100});
  auto finish = FirmwareFinishPacket();
  finish[3] = 0x54;
  finish.resize(10);
  // The altered finish is rebuilt through Packet with a valid check word but no longer matches the
  // finish packet's header. It gets no reply, and the firmware, restart state and identity stay as
  // they were.
  EXPECT_TRUE(
      Exchange(unit, Packet(finish[0], GetU16(finish, 1), std::span(finish).subspan(8))).empty());
  EXPECT_FALSE(unit.Firmware().Finished());
  EXPECT_FALSE(unit.Restarting());
  EXPECT_EQ(unit.Identity().text, "TarvekIFN V1.0");
}

}  // namespace
}  // namespace tarvek::sim
