/*
 * Checks how the simulated programmer unit answers single host packets about its chip. Every test
 * builds a SimUnit, sets chip state through Chip() (preloaded bytes, protection flags) or
 * RemoveChip, sends one packet made by the host-packet helpers and examines the only reply with
 * ResultOf or PayloadOf. Block parameters count 1024-byte units, so param 8 addresses byte 8192,
 * and flash that was never programmed reads as 0xFF.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/checksums.h"
#include "sim/sim_unit.h"
#include "tests/sim/host_packets.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// Copies a span into a vector so that EXPECT_EQ compares and prints the contents.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) {
  return {s.begin(), s.end()};
}

// Default configuration plus a data flash of eepSize bytes; without it the table below expects the
// EEP commands to fail with 0x2C.
UnitConfig WithEep(uint32_t eepSize) {
  UnitConfig config;
  config.chip.eepStart = 0x10E00000;
  config.chip.eepSize = eepSize;
  return config;
}

TEST(SimChipCommands, ResultCodesFollowTheChip) {
  struct Case {
    const char* name;
    std::function<void(SimUnit&)> setUp;
    std::vector<uint8_t> packet;
    int result;
  };
  // One zero byte at offset 100 is enough to make the chip read as not blank.
  const auto dirty = [](SimUnit& u) { u.Chip().PreloadMain(100, std::vector<uint8_t>{0x00}); };
  const auto readProtected = [](SimUnit& u) { u.Chip().SetReadProtected(true); };
  const auto writeProtected = [](SimUnit& u) { u.Chip().SetWriteProtected(true); };
  const auto absent = [](SimUnit& u) { u.RemoveChip(); };
  const auto nothing = [](SimUnit&) {};
  const std::vector<uint8_t> block(4096, 0x00);
  // Each case pairs a chip condition with the result code of the one reply; erase still succeeds
  // on a read-protected chip, and a missing settings or option block gives 0x20.
  const Case cases[] = {
      {"blank check, blank", nothing, OperationPacket(0x05), 0x00},
      {"blank check, data", dirty, OperationPacket(0x05), 0x15},
      {"blank check, read-protected", readProtected, OperationPacket(0x05), 0x13},
      {"blank check, write-protected", writeProtected, OperationPacket(0x05), 0x10},
      {"blank check, no chip", absent, OperationPacket(0x05), 0x36},
      {"erase, protected", readProtected, OperationPacket(0x03), 0x00},
      {"erase, no chip", absent, OperationPacket(0x03), 0x36},
      {"program, write-protected", writeProtected, ProgramPacket(0x95, 0, block), 0x10},
      {"program, past the end", nothing, ProgramPacket(0x95, 64, block), 0x2C},
      {"program EEP, no EEP", nothing, ProgramPacket(0x99, 0, block), 0x2C},
      {"read, read-protected", readProtected, ReadBlockPacket(0x9B, 0), 0x13},
      {"read, past the end", nothing, ReadBlockPacket(0x9B, 64), 0x2C},
      {"read EEP, no EEP", nothing, ReadBlockPacket(0x9D, 0), 0x2C},
      {"checksum, read-protected", readProtected, OperationPacket(0x30), 0x13},
      {"read address, read-protected", readProtected,
       OperationPacket(0x79, {.readAddr = 0x10001000, .readLen = 64}), 0x13},
      {"write BMI, write-protected", writeProtected,
       WriteBmiPacket(std::vector<uint8_t>(1024, 0xFF)), 0x10},
      {"write BMI, option block missing", nothing, OperationPacket(0x35), 0x20},
      {"program, block missing", nothing, Packet(0x95, 0, JobSettingsBlock({})), 0x20},
      {"settings missing", nothing, Packet(0x9B, 0, std::vector<uint8_t>(40, 0)), 0x20},
      {"unknown operation", nothing, OperationPacket(0x77), 0x25},
      {"unknown command", nothing, Packet(0x42, 0, std::vector<uint8_t>(4, 0)), 0x25},
  };
  for (const Case& c : cases) {
    // A fresh unit for each case keeps one case's setup from reaching the next.
    SimUnit unit;
    c.setUp(unit);
    EXPECT_EQ(ResultOf(OnlyReply(unit, c.packet)), c.result) << c.name;
  }
}

// Erase succeeds despite write protection and leaves every byte blank, which the following blank
// check confirms with 0.
TEST(SimChipCommands, EraseMakesTheChipBlank) {
  SimUnit unit;
  unit.Chip().PreloadMain(0, Pattern(1000, 1));
  unit.Chip().SetWriteProtected(true);
  EXPECT_EQ(ResultOf(OnlyReply(unit, OperationPacket(0x03))), 0);
  EXPECT_TRUE(unit.Chip().IsBlank());
  EXPECT_EQ(ResultOf(OnlyReply(unit, OperationPacket(0x05))), 0);
}

TEST(SimChipCommands, ProgramAndReadBackByBlock) {
  SimUnit unit(UnitConfig{.chip = ChipGeometry::WithFlashKb(16)});
  const auto first = Pattern(4096, 3);
  const auto second = Pattern(4096, 4);
  const std::vector<uint8_t> routine{0xDE, 0xAD, 0xBE, 0xEF};  // a driver routine rides along
  // Param 0 writes bytes 0 to 4095 and param 8 writes 8192 to 12287, so byte 4096 lies between
  // them and stays 0xFF.
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x95, 0, first, {}, routine))), 0);
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x95, 8, second))), 0);
  const auto flash = unit.Chip().MainFlash();
  EXPECT_EQ(Bytes(flash.subspan(0, 4096)), first);
  EXPECT_EQ(Bytes(flash.subspan(8192, 4096)), second);
  EXPECT_EQ(flash[4096], 0xFF);

  const auto read = OnlyReply(unit, ReadBlockPacket(0x9B, 8));
  // The test expects ResultOf to give -1 for a reply that carries data.
  EXPECT_EQ(ResultOf(read), -1);
  EXPECT_EQ(Bytes(PayloadOf(read)), second);
  EXPECT_EQ(read[1], 8);  // the block number comes back in the param
}

TEST(SimChipCommands, ProgrammingOverOldDataIsCaughtByReadBack) {
  SimUnit unit;
  // Programming can only clear bits: the old 0x0F ANDed with the wanted 0xF0 reads back 0x00,
  // though the program reply is 0, so only a read-back catches it.
  unit.Chip().PreloadMain(0, std::vector<uint8_t>(4096, 0x0F));
  const std::vector<uint8_t> wanted(4096, 0xF0);
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x95, 0, wanted))), 0);
  const auto read = OnlyReply(unit, ReadBlockPacket(0x9B, 0));
  EXPECT_EQ(Bytes(PayloadOf(read)), std::vector<uint8_t>(4096, 0x00));
}

TEST(SimChipCommands, BlocksAtTheFlashEndAreCut) {
  // A 6 KB chip: the block at 4 KB holds 2 KB of flash; the rest reads as erased.
  SimUnit unit(UnitConfig{.chip = {.flashSize = 6 * 1024}});
  // The read still returns a full 4096-byte block: index 2047 is the last stored byte and 2048 the
  // first padding byte.
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x95, 4, std::vector<uint8_t>(4096, 0x00)))), 0);
  const auto read = OnlyReply(unit, ReadBlockPacket(0x9B, 4));
  const auto payload = PayloadOf(read);
  ASSERT_EQ(payload.size(), 4096u);
  EXPECT_EQ(payload[2047], 0x00);
  EXPECT_EQ(payload[2048], 0xFF);
}

TEST(SimChipCommands, DataFlashBlocks) {
  SimUnit unit(WithEep(2048));
  const auto data = Pattern(4096, 9);
  // Only the first 2048 bytes fit the data flash; the rest of the 4096-byte block is dropped, and
  // reading back pads it with 0xFF.
  EXPECT_EQ(ResultOf(OnlyReply(unit, ProgramPacket(0x99, 0, data))), 0);
  EXPECT_EQ(Bytes(unit.Chip().DataFlash()), Bytes(std::span(data).first(2048)));
  const auto reply = OnlyReply(unit, ReadBlockPacket(0x9D, 0));
  const auto payload = PayloadOf(reply);
  EXPECT_EQ(Bytes(payload.first(2048)), Bytes(std::span(data).first(2048)));
  EXPECT_EQ(payload[2048], 0xFF);
}

TEST(SimChipCommands, ChecksumsCoverTheProgrammingSize) {
  SimUnit unit;
  const auto data = Pattern(4096, 5);
  OnlyReply(unit, ProgramPacket(0x95, 0, data));
  // prgDataSize 0x1000 is 4096 bytes, so both sums run over indices 0 to 4095 inclusive; the
  // payload holds the 16-bit checksum little-endian, then the low 16 bits of the 32-bit sum.
  const auto reply = OnlyReply(unit, OperationPacket(0x30, {.prgDataSize = 0x1000}));
  const auto payload = PayloadOf(reply);
  ASSERT_EQ(payload.size(), 4u);
  EXPECT_EQ(payload[0] | (payload[1] << 8), Chk16(data, 0, 4095));
  EXPECT_EQ(payload[2] | (payload[3] << 8), Acc32(data, 0, 4095) & 0xFFFF);
}

TEST(SimChipCommands, BmiWriteAndRead) {
  SimUnit unit;
  std::vector<uint8_t> option(1024, 0xFF);
  option[0] = 0xC1;
  option[1] = 0xF8;
  option[16] = 0x3E;
  option[17] = 0x07;
  EXPECT_EQ(ResultOf(OnlyReply(unit, WriteBmiPacket(option))), 0);
  // Bytes 0 and 1 form Bmi little-endian, 0xC1 | 0xF8 << 8 = 0xF8C1, and the read command returns
  // bytes 0, 1, 16 and 17 of the stored block.
  EXPECT_EQ(unit.Chip().Bmi(), 0xF8C1);
  EXPECT_EQ(Bytes(unit.Chip().OptionData()), option);
  const auto read = OnlyReply(unit, OperationPacket(0x33));
  EXPECT_EQ(Bytes(PayloadOf(read)), (std::vector<uint8_t>{0xC1, 0xF8, 0x3E, 0x07}));
}

TEST(SimChipCommands, ChipInformationIs512Bytes) {
  SimUnit unit;
  std::vector<uint8_t> info = Pattern(512, 77);
  unit.Chip().SetChipInfo(info);
  const auto reply = OnlyReply(unit, OperationPacket(0x3C));
  EXPECT_EQ(Bytes(PayloadOf(reply)), info);
}

TEST(SimChipCommands, ReadAddressSendsWhatTheHostLists) {
  struct Case {
    uint16_t readLen;
    size_t bytes;
  };
  SimUnit unit;
  const auto data = Pattern(4096, 6);
  unit.Chip().PreloadMain(0, data);
  // Worked lengths: 8 gives 256 bytes, 16 and 20 both give 16, 64 and 1024 are sent as asked, and
  // 0xFFFF stops at 4096.
  for (const auto [readLen, bytes] : {Case{8, 256}, Case{16, 16}, Case{20, 16}, Case{64, 64},
                                      Case{1024, 1024}, Case{0xFFFF, 4096}}) {
    const auto reply =
        OnlyReply(unit, OperationPacket(0x79, {.readAddr = 0x10001010, .readLen = readLen}));
    const auto payload = PayloadOf(reply);
    ASSERT_EQ(payload.size(), bytes) << readLen;
    // Address 0x10001010 matches data offset 16, which places 0x10001000 at flash offset 0.
    EXPECT_EQ(Bytes(payload.first(16)), Bytes(std::span(data).subspan(16, 16))) << readLen;
    // The reply is an 8-byte head, the payload and 2 trailing bytes.
    EXPECT_EQ(reply.size(), 8u + bytes + 2u) << readLen;  // the 64-byte command is understood
  }
}

}  // namespace
}  // namespace tarvek::sim
