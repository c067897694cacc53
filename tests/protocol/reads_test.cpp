// The first unit's reads: main and data flash into the images, checksums, BMI, chip information
// and a memory window listed in the log. The other units of the station must stay untouched.

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/str_printf.h"
#include "link/commands.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

class Reads : public StationTest {
 protected:
  void Run(const std::function<void()>& start) {
    start();
    station.RunUntilIdle();
    ExpectEnded(0, GaugeColour::Blue);
    for (int u = 1; u < Units(); ++u) EXPECT_EQ(Commands(u).size(), 0u) << u;
  }
  sim::SimChip& Chip() { return station.Unit(0).Chip(); }
};

TEST_P(Reads, MainFlashFillsTheImage) {
  const auto content = PatternBytes(64 * 1024, 9);
  Chip().PreloadMain(0, content);
  station.units.UnitAutoSeq[0] = 1;
  Run([this] { StartReadFlash(Ctx(), 0); });

  const auto& image = station.images->FlashImage;
  EXPECT_TRUE(
      std::equal(content.begin(), content.end(), image.begin() + station.chip.FlashImageOffset));
  EXPECT_TRUE(station.chip.ObjFileLoaded);
  EXPECT_EQ(station.units.UnitAutoSeq[0], 0);
  EXPECT_EQ(op.unitLog[0], (Lines{"读取芯片Main Flash Data......", "Main Flash读取成功！"}));
  EXPECT_EQ(op.log.back(), StrPrintf("读取芯片Main Flash ACC32校验和 = 0x%08x.",
                                     Acc32(content, 0, station.images->PrgDataSize - 1)));
  EXPECT_EQ(op.events, Lines{"flash-view 0x1000..0x10fff"});
  EXPECT_EQ(Commands(0).size(), 16u);
}

TEST_P(Reads, DataFlashFillsTheEepImageUpToItsSize) {
  station.AddDataFlash(0x1800);
  const auto content = PatternBytes(0x1800, 3);
  Chip().ProgramData(0, content);
  std::fill(station.images->EepImage.begin(), station.images->EepImage.end(), 0x5A);
  Run([this] { StartReadEep(Ctx(), 0); });

  const auto& eep = station.images->EepImage;
  EXPECT_TRUE(std::equal(content.begin(), content.end(), eep.begin()));
  EXPECT_EQ(eep[0x1800], 0x5A);  // nothing past the data flash
  EXPECT_EQ(op.unitLog[0], (Lines{"读取芯片EEP Data......", "读取EEP数据成功！"}));
  EXPECT_EQ(op.log.back(),
            StrPrintf("读取芯片EEP Data ACC32校验和 = 0x%08x.", Acc32(content, 0, 0x17FF)));
  EXPECT_EQ(op.events, Lines{"eep-view"});
  EXPECT_EQ(Commands(0), (std::vector<std::pair<int, int>>{{0x9D, 0}, {0x9D, 4}}));
}

TEST_P(Reads, ChecksumsAreLogged) {
  const auto content = PatternBytes(0x3000, 5);
  Chip().PreloadMain(0, content);
  station.images->PrgDataSize = 0x3000;
  Run([this] { StartReadChecksum(Ctx(), 0); });
  EXPECT_EQ(op.unitLog[0],
            (Lines{"读取芯片校验和数据......",
                   StrPrintf("读取芯片CRC/ACC校验和 : 0x%04x/0x%04x.", Chk16(content, 0, 0x2FFF),
                             Acc32(content, 0, 0x2FFF) & 0xFFFF)}));
}

TEST_P(Reads, BmiReadEndsWithoutShowingIt) {
  Run([this] { StartReadBmi(Ctx(), 0); });
  EXPECT_EQ(op.log, (Lines{"", "C1 : 读取芯片BMI Data ......"}));
}

TEST_P(Reads, ChipInformationIsListedInThirtyTwoLines) {
  const auto info = PatternBytes(512, 2);
  Chip().SetChipInfo(info);
  Run([this] { StartReadChipInfo(Ctx()); });
  ASSERT_EQ(op.log.size(), 35u);
  EXPECT_EQ(op.log[0], "读取芯片信息数据......");
  EXPECT_EQ(op.log[1], "");
  EXPECT_EQ(op.log[2], ">     Chip Information Data as Below: ");
  std::string line = "  0x038001f0 :";
  for (size_t i = 0x1F0; i < 0x200; ++i) line += StrPrintf(" %02x", info[i]);
  EXPECT_EQ(op.log[34], line);
  // The listing, its blank line first, goes into the log as it stands; only the unit's line is
  // timed.
  EXPECT_EQ(op.directLog, Lines(op.log.begin() + 1, op.log.end()));
}

TEST_P(Reads, AddressWindowListsSixteenBytesPerLine) {
  const auto content = PatternBytes(0x100, 4);
  Chip().PreloadMain(0x80, content);
  for (const auto& [readLen, lines] : {std::pair{8, 16}, std::pair{64, 4}}) {
    SCOPED_TRACE(readLen);
    ForgetRecord();
    station.job.ReadAddr = 0x10001080;
    station.job.ReadLen = static_cast<uint16_t>(readLen);
    Run([this] { StartReadAddress(Ctx()); });
    ASSERT_EQ(op.log.size(), static_cast<size_t>(lines) + 1);
    EXPECT_EQ(op.log[0], "> Read Address Memory Data below: ");
    std::string last = StrPrintf("0x%08x : ", 0x10001080 + (lines - 1) * 16);
    for (int i = 0; i < 16; ++i) last += StrPrintf("%02x ", content[(lines - 1) * 16 + i]);
    EXPECT_EQ(op.log.back(), last);
    EXPECT_EQ(op.directLog, op.log);
  }
}

// A reply that carries less than the handler reads (a unit answering a read with a bare success
// code, or a window longer than one reply) ends the read as a packet error and leaves the images
// as they were.
TEST_P(Reads, AReplyShorterThanTheReadIsAPacketError) {
  struct Case {
    const char* name;
    std::function<void(const OperationContext&)> start;
    std::optional<sim::FaultTrigger> bareSuccessOn;  // the reply the unit cuts short
    uint16_t readLen;
  };
  const std::vector<Case> cases = {
      {"main flash", [](const OperationContext& c) { StartReadFlash(c, 0); },
       sim::FaultTrigger{.command = kCmdReadFlash, .param = 8}, 64},
      {"data flash", [](const OperationContext& c) { StartReadEep(c, 0); },
       sim::FaultTrigger{.command = kCmdReadEep}, 64},
      {"checksums", [](const OperationContext& c) { StartReadChecksum(c, 0); },
       sim::FaultTrigger{.command = kCmdOperation}, 64},
      {"chip information", StartReadChipInfo, sim::FaultTrigger{.command = kCmdOperation}, 64},
      {"address window", StartReadAddress, sim::FaultTrigger{.command = kCmdOperation}, 64},
      {"address window longer than a reply", StartReadAddress, std::nullopt, 0x2000},
  };
  station.AddDataFlash(0x1800);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetRecord();
    std::fill(station.images->FlashImage.begin(), station.images->FlashImage.end(), 0x77);
    std::fill(station.images->EepImage.begin(), station.images->EepImage.end(), 0x77);
    Chip().PreloadMain(0, std::vector<uint8_t>(0x10000, 0x00));
    station.Unit(0).Faults().Clear();
    if (c.bareSuccessOn) station.Unit(0).Faults().Add(sim::Fault::ErrorCode(*c.bareSuccessOn, 0));
    station.job.ReadLen = c.readLen;
    c.start(Ctx());
    station.RunUntilIdle();
    ASSERT_FALSE(op.unitLog[0].empty());
    EXPECT_EQ(op.unitLog[0].back(), "数据包错误！");
    ExpectEnded(0, GaugeColour::Red);
    const auto& flash = station.images->FlashImage;
    const auto offset = station.chip.FlashImageOffset;
    // Blocks read before the short reply are in; nothing of the short one and after.
    EXPECT_EQ(flash[offset + 0x2000], 0x77);
    EXPECT_EQ(station.images->EepImage[0], 0x77);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, Reads, ::testing::Values(1, 10), UnitCountName);

}  // namespace
}  // namespace tarvek::testing
