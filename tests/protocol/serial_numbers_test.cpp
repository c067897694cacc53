// Serial numbers against ten simulated units: each unit started on-line programs and verifies a
// number of its own, the counter moves past every number handed out, and the off-line job gives
// each unit its own start and stride, so no chip ever carries a number twice.

#include "station/serial_numbers.h"

#include <gtest/gtest.h>

#include <set>

#include "core/checksums.h"
#include "core/str_printf.h"
#include "link/commands.h"
#include "link/little_endian.h"
#include "station/job_controls.h"
#include "station/unit_command.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

constexpr int kUnits = 10;
constexpr uint32_t kPrgSize = 0x5000;
constexpr uint32_t kFlashStart = 0x10001000;
constexpr uint32_t kSnAddr = 0x10003FF0;
constexpr size_t kSnOffset = kSnAddr - kFlashStart;
constexpr uint32_t kFirst = 1000;
constexpr uint32_t kStep = 3;
constexpr uint32_t kBlank = 0xFFFFFFFF;

uint32_t NumberIn(const sim::SimChip& chip) {
  const auto flash = chip.MainFlash();
  uint32_t n = 0;
  for (size_t k = 0; k < 4; ++k) n = (n << 8) | flash[kSnOffset + k];  // big-endian
  return n;
}

class SerialNumbers : public ::testing::Test {
 protected:
  SerialNumbers() {
    station.LoadFlashPattern(kPrgSize);
    JobControls& c = station.controls;
    c.serialNumbers = true;
    c.pcSerialNumbers = true;
    c.snValueText = "1000";
    c.snStepText = "3";
    c.snAddrText = "0x10003FF0";
    op.log.clear();
  }

  // Auto Program or Program as the station runs it once its chip and data checks have passed: the
  // number read, the job built, the number's place checked, every connected idle unit started,
  // and the units run to their ends. False when the numbers were refused.
  bool Run(UnitCommand command) {
    if (!Start(command)) return false;
    station.RunUntilIdle();
    return true;
  }

  // The same, without waiting for the units.
  bool Start(UnitCommand command) {
    OnlineSerialNumbers serials(station.controls);
    BuildJobSettings(station.controls, station.chip, *station.images, station.job);
    if (!serials.Prepare(station.chip, *station.images, station.job, op)) return false;
    const OperationContext ctx = station.Context();
    const bool autoProgram = command == UnitCommand::AutoProgram;
    serials.StartUnits(
        ctx, uint8_t{autoProgram ? uint8_t{1} : uint8_t{0}},
        [&](int u) { autoProgram ? StartAutoProgram(ctx, u) : StartProgFlash(ctx, u); },
        station.controls, station.job);
    station.Pump();
    return true;
  }

  void FreshChips() {
    for (int u = 0; u < kUnits; ++u) station.Unit(u).InsertChip(sim::SimChip());
  }

  std::vector<uint8_t> ChipRange(int u) {
    const auto flash = station.Unit(u).Chip().MainFlash();
    return {flash.begin(), flash.begin() + kPrgSize};
  }

  // The image's programming range with `number` at the serial number's place.
  std::vector<uint8_t> ImageWith(uint32_t number) {
    const auto range = station.FlashProgramRange();
    std::vector<uint8_t> bytes(range.begin(), range.end());
    const auto sn = SerialNumberBytes(number, true);
    std::copy(sn.begin(), sn.end(), bytes.begin() + kSnOffset);
    return bytes;
  }

  // Every number found in a chip, each only once.
  void Record(uint32_t number) {
    EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " given twice";
  }

  RecordingOperator op;
  SimulatedStation station{kUnits, op};
  std::set<uint32_t> numbers;
};

TEST_F(SerialNumbers, TenUnitsOnLineOverSeveralRunsAndThenOffLineNeverGetANumberTwice) {
  station.controls.programBmi = true;
  constexpr int kFailing = 4;
  // Run 1 and 2 auto program, run 3 programs alone; in run 2 unit 5's verify fails after its chip
  // was programmed: its number is spent, not handed out again.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) {
      station.Unit(kFailing).Faults().Add(
          sim::Fault::ErrorCode({.command = kCmdReadFlash, .param = 0}, sim::result::kFlashError));
    }
    FreshChips();
    ASSERT_TRUE(Run(run < 2 ? UnitCommand::AutoProgram : UnitCommand::Program));
    for (int u = 0; u < kUnits; ++u) {
      SCOPED_TRACE(u);
      const uint32_t expected = kFirst + (run * kUnits + u) * kStep;
      EXPECT_EQ(NumberIn(station.Unit(u).Chip()), expected);
      Record(NumberIn(station.Unit(u).Chip()));
      const bool failed = run == 1 && u == kFailing;
      EXPECT_EQ(op.gauges[u].colour, failed ? GaugeColour::Red : GaugeColour::Blue);
    }
  }
  EXPECT_EQ(station.job.SnValue, kFirst + 30 * kStep);
  EXPECT_EQ(op.serialNumbersShown, (Lines{"0x00000406", "0x00000424", "0x00000442"}));
  EXPECT_EQ(station.controls.snValueText, "0x00000442");

  // The off-line job starts where the on-line numbers ended: unit u at SnValue + u x SnStep,
  // stepping by ten increments. Unit 3's second chip fails before anything is written, and its
  // number goes to the next chip.
  BuildJobSettings(station.controls, station.chip, *station.images, station.job);
  station.Unit(2).Faults().AddOffline(
      {.step = sim::status_step::kProgramFlash, .chip = 2, .errorCode = sim::result::kFlashError});
  StartOnIdleUnits(station.Context(), std::nullopt,
                   [this](int u) { StartDownload(station.Context(), u); });
  station.RunUntilIdle();
  std::array<int, kUnits> good{};
  for (int chip = 0; chip < 3; ++chip) {
    FreshChips();
    station.Pump();
    for (int u = 0; u < kUnits; ++u) {
      SCOPED_TRACE(::testing::Message() << "unit " << u << " chip " << chip);
      ASSERT_TRUE(station.Unit(u).OfflineMode());
      const uint32_t number = NumberIn(station.Unit(u).Chip());
      if (u == 2 && chip == 1) {
        EXPECT_EQ(number, kBlank);
        continue;
      }
      EXPECT_EQ(number, kFirst + 30 * kStep + u * kStep + good[u] * kUnits * kStep);
      ++good[u];
      Record(number);
    }
  }
  EXPECT_EQ(numbers.size(), 30u + 29u);
}

// A unit still busy with the last run is skipped by the next one: the numbers go to the units
// that start, and the busy unit finishes its chip with the number it was given.
TEST_F(SerialNumbers, AUnitStillRunningKeepsItsNumberWhileTheNextRunNumbersTheOthers) {
  constexpr int kSlow = 3;
  station.Unit(kSlow).Faults().Add(
      sim::Fault::DelayReply({.command = kCmdProgFlash, .param = 0}, 300));
  FreshChips();
  ASSERT_TRUE(Start(UnitCommand::AutoProgram));
  ASSERT_TRUE(station.units.UnitBusy[kSlow]);
  for (int u = 0; u < kUnits; ++u) {
    if (u != kSlow) station.Unit(u).InsertChip(sim::SimChip());
  }
  ASSERT_TRUE(Start(UnitCommand::AutoProgram));
  station.RunUntilIdle();

  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(op.unitLog[u].back(), "编程操作成功！");
    // The second run's units are counted without the busy one.
    const uint32_t k = u == kSlow ? kSlow : kUnits + (u < kSlow ? u : u - 1);
    EXPECT_EQ(ChipRange(u), ImageWith(kFirst + k * kStep));
  }
  EXPECT_EQ(station.controls.snValueText, StrPrintf("0x%08x", kFirst + 19 * kStep));
}

TEST_F(SerialNumbers, EachUnitProgramsItsOwnNumberWithItsOwnChecksumsAndVerifiesAgainstThem) {
  FreshChips();
  ASSERT_TRUE(Run(UnitCommand::AutoProgram));
  const auto pattern = PatternBytes(kPrgSize, 1);
  // The image stays as it was loaded.
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), station.FlashProgramRange().begin()));
  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(op.unitLog[u].back(), "编程操作成功！");
    const auto chip = ChipRange(u);
    // Every byte but the number's is the image's.
    EXPECT_EQ(chip, ImageWith(kFirst + u * kStep));
    const uint16_t chk = Chk16(chip, 0, kPrgSize - 1);
    const auto sum = static_cast<uint16_t>(Acc32(chip, 0, kPrgSize - 1));
    int withSettings = 0;
    for (const auto& c : station.Unit(u).Received()) {
      if (c.code != kCmdOperation && c.code != kCmdProgFlash && c.code != kCmdReadFlash) continue;
      ++withSettings;
      EXPECT_EQ(GetU16(c.packet, kPacketPayloadOffset + 48), chk) << int{c.code};
      EXPECT_EQ(GetU16(c.packet, kPacketPayloadOffset + 50), sum) << int{c.code};
    }
    EXPECT_EQ(withSettings, 11);  // blank check, five program and five read blocks
  }

  // Chips that change places fail their verify exactly at the number; the others pass.
  for (auto& lines : op.unitLog) lines.clear();
  const sim::SimChip first = station.Unit(0).Chip();
  station.Unit(0).InsertChip(station.Unit(1).Chip());
  station.Unit(1).InsertChip(first);
  StartOnIdleUnits(station.Context(), 0, [this](int u) { StartVerifyFlash(station.Context(), u); });
  station.RunUntilIdle();
  EXPECT_EQ(op.verifyMismatches,
            (Lines{"Chip 1: Offset Address=0x00002ff3,Buffer=0xe8,Chip=0xeb",
                   "Chip 2: Offset Address=0x00002ff3,Buffer=0xeb,Chip=0xe8"}));
  for (int u = 0; u < kUnits; ++u) {
    EXPECT_EQ(op.unitLog[u].back(), u < 2 ? "数据编程校验错误!" : "Flash数据校验成功！") << u;
  }

  // The off-line job is the image as loaded, whatever the units programmed on-line.
  BuildJobSettings(station.controls, station.chip, *station.images, station.job);
  StartOnIdleUnits(station.Context(), std::nullopt,
                   [this](int u) { StartDownload(station.Context(), u); });
  station.RunUntilIdle();
  for (int u = 0; u < kUnits; ++u) {
    const auto& job = station.Unit(u).Job();
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), job.FlashData().begin())) << u;
    EXPECT_EQ(job.Header().settings.flashChk16, station.images->FlashChk16) << u;
    EXPECT_EQ(job.Header().snFirst, kFirst + (kUnits + u) * kStep) << u;
  }
}

TEST_F(SerialNumbers, ANumberAcrossTwoPacketsIsSplitBetweenThemAndVerified) {
  // Flash offsets 0x1ffe..0x2001: two bytes at the end of one 4 KB packet, two in the next.
  station.controls.snAddrText = "0x10002FFE";
  station.controls.bigEndianSerial = false;
  FreshChips();
  ASSERT_TRUE(Run(UnitCommand::AutoProgram));
  const auto image = station.FlashProgramRange();
  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(op.unitLog[u].back(), "编程操作成功！");
    std::vector<uint8_t> expected(image.begin(), image.end());
    const auto sn = SerialNumberBytes(kFirst + u * kStep, false);
    std::copy(sn.begin(), sn.end(), expected.begin() + 0x1FFE);
    EXPECT_EQ(ChipRange(u), expected);
  }
}

TEST_F(SerialNumbers, WithoutOnLineNumberingEveryUnitProgramsTheImageAsLoaded) {
  FreshChips();
  ASSERT_TRUE(Run(UnitCommand::AutoProgram));
  struct Case {
    bool serialNumbers;
    bool pcSerialNumbers;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    station.controls.serialNumbers = c.serialNumbers;
    station.controls.pcSerialNumbers = c.pcSerialNumbers;
    op.serialNumbersShown.clear();
    FreshChips();
    ASSERT_TRUE(Run(UnitCommand::Program));
    const auto image = station.FlashProgramRange();
    for (int u = 0; u < kUnits; ++u) {
      EXPECT_TRUE(std::equal(image.begin(), image.end(), ChipRange(u).begin())) << u;
    }
    EXPECT_TRUE(op.serialNumbersShown.empty());
    EXPECT_EQ(station.controls.snValueText, "0x00000406");
  }
}

TEST_F(SerialNumbers, ANumberOutsideTheProgrammedDataIsRefusedAndNothingStarts) {
  struct Case {
    const char* address;
    const char* refusal;  // none when accepted
  };
  const Case cases[] = {
      // the window's default, below the flash
      {"0x0000FFF0", "序列号地址0x0000fff0超出编程数据范围(0x10001000-0x10005fff)，操作未执行！"},
      // runs into the flash from below
      {"0x10000FFE", "序列号地址0x10000ffe超出编程数据范围(0x10001000-0x10005fff)，操作未执行！"},
      // runs past the programmed data
      {"0x10005FFD", "序列号地址0x10005ffd超出编程数据范围(0x10001000-0x10005fff)，操作未执行！"},
      // in the flash, beyond the programmed data
      {"0x10008000", "序列号地址0x10008000超出编程数据范围(0x10001000-0x10005fff)，操作未执行！"},
      {"0x10001000", nullptr},  // the first four bytes
      {"0x10005FFC", nullptr},  // the last four bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    station.controls.snAddrText = c.address;
    op.messages.clear();
    for (int u = 0; u < kUnits; ++u) station.Unit(u).ClearReceived();
    const std::string before = station.controls.snValueText;
    EXPECT_EQ(Run(UnitCommand::AutoProgram), c.refusal == nullptr);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(op.messages.empty());
      continue;
    }
    EXPECT_EQ(op.messages, (Lines{c.refusal}));
    EXPECT_EQ(station.controls.snValueText, before);
    for (int u = 0; u < kUnits; ++u) EXPECT_TRUE(station.Unit(u).Received().empty()) << u;
  }
}

}  // namespace
}  // namespace tarvek::testing
