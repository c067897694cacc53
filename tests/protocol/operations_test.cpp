// Every operation of the host against simulated units, on one unit and on ten at once: the chips
// (or the units' stored jobs) must end up holding exactly the image, reads must fill the images,
// and each unit's log lines and gauge must be the ones the operation specifies.

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/str_printf.h"
#include "link/supervision.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

constexpr uint32_t kPrgSize = 0x5000;  // five 4 KB packets: blocks 0, 4, 8, 12, 16

// One starting state of the chip: prepare runs on every unit's chip before the start, programBmi
// and dataFlash set the job's flags, and log is expected on every unit.
struct AutoProgramCase {
  const char* name;
  std::function<void(sim::SimChip&)> prepare;
  bool programBmi;
  uint32_t dataFlash;  // bytes of data flash programmed too; 0 for none
  Lines log;
};

// Shared middle part of the logs without data flash; the data-flash case spells out its log
// because the EEP lines fall between the program and verify lines.
const Lines kProgramAndVerify = {"开始Main Flash编程......", "Main Flash编程操作成功！",
                                 "开始Main Flash数据校验......", "Flash数据校验成功！"};

// Joins the parts in the given order into one log.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class AutoProgram : public StationTest {};

TEST_P(AutoProgram, EveryChipStateEndsWithTheImageInTheChip) {
  const std::vector<AutoProgramCase> cases = {
      {"blank chip", [](sim::SimChip&) {}, false, 0,
       Concat({{"开始自动编程，执行芯片查空......", "芯片为空！"},
               kProgramAndVerify,
               {"编程操作成功！"}})},
      {"chip with data",
       [](sim::SimChip& c) {
         // Two bytes at 0x2345 make the chip not blank, so the auto program must erase before
         // programming.
         c.PreloadMain(0x2345, std::vector<uint8_t>{0x12, 0x00});
       },
       false, 0,
       Concat(
           {{"开始自动编程，执行芯片查空......", "芯片不为空! 擦除芯片...", "擦除芯片操作成功！"},
            kProgramAndVerify,
            {"编程操作成功！"}})},
      {"read-protected chip", [](sim::SimChip& c) { c.SetReadProtected(true); }, false, 0,
       Concat(
           {{"开始自动编程，执行芯片查空......", "芯片已保护，擦除芯片...", "擦除芯片操作成功！"},
            kProgramAndVerify,
            {"编程操作成功！"}})},
      {"write-protected chip", [](sim::SimChip& c) { c.SetWriteProtected(true); }, false, 0,
       Concat(
           {{"开始自动编程，执行芯片查空......", "芯片已保护，擦除芯片...", "擦除芯片操作成功！"},
            kProgramAndVerify,
            {"编程操作成功！"}})},
      {"with BMI", [](sim::SimChip&) {}, true, 0,
       Concat({{"开始自动编程，执行芯片查空......", "芯片为空！"},
               kProgramAndVerify,
               {"写芯片BMI Data......", "写BMI Data操作成功！"}})},
      {"with data flash",
       [](sim::SimChip&) {},
       false,
       0x1800,
       {"开始自动编程，执行芯片查空......", "芯片为空！", "开始Main Flash编程......",
        "开始EEP数据编程......", "EEP编程操作成功！", "开始Main Flash数据校验......",
        "Flash数据校验成功！", "开始EEP Data数据校验......", "EEP数据校验成功！",
        "编程操作成功！"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    // Option bytes 0xC0..0xC9; the BMI expected below, 0xC1C0, is byte 0 as the low byte and byte
    // 1 as the high byte, the same rule as 0x12, 0x34 giving 0x3412 in the write BMI case.
    for (int i = 0; i < 10; ++i) s.images->ChipOptionData[i] = static_cast<uint8_t>(0xC0 + i);
    s.job.ProgramBmi = c.programBmi ? 1 : 0;
    s.job.ProgramEep = c.dataFlash != 0 ? 1 : 0;
    if (c.dataFlash != 0) s.AddDataFlash(c.dataFlash);
    for (int u = 0; u < Units(); ++u) c.prepare(s.Unit(u).Chip());

    // Auto-sequence value 1, as for an auto program started from the window.
    StartOnIdleUnits(s.Context(), 1, [&s](int u) { StartAutoProgram(s.Context(), u); });
    s.RunUntilIdle();

    const auto image = s.FlashProgramRange();
    for (int u = 0; u < Units(); ++u) {
      SCOPED_TRACE(u);
      EXPECT_EQ(op.unitLog[u], c.log);
      const auto flash = s.Unit(u).Chip().MainFlash();
      // Only the image-length prefix of the chip's flash is compared; the rest of the chip is not
      // checked.
      EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
      ExpectUnitEnded(s, op, u, GaugeColour::Blue);
      if (c.programBmi) {
        const auto option = s.Unit(u).Chip().OptionData();
        EXPECT_TRUE(std::equal(option.begin(), option.end(), s.images->ChipOptionData.begin()));
        EXPECT_EQ(s.Unit(u).Chip().Bmi(), 0xC1C0);
      }
      if (c.dataFlash != 0) {
        const auto data = s.Unit(u).Chip().DataFlash();
        // The whole data flash of the chip must equal the start of EepImage.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), s.images->EepImage.begin()));
      }
    }
  }
}

TEST_P(AutoProgram, SendsBlankCheckThenProgramThenReadBlocksInOrder) {
  station.LoadFlashPattern(kPrgSize);
  RunOnAllUnits(1, [this](int u) { StartAutoProgram(Ctx(), u); });
  // One blank-check command with param 0x05, then one 0x95 command per packet and one 0x9B command
  // per packet, the params stepping by 4 as noted at kPrgSize.
  const std::vector<std::pair<int, int>> expected = {{0x93, 0x05}, {0x95, 0},  {0x95, 4}, {0x95, 8},
                                                     {0x95, 12},   {0x95, 16}, {0x9B, 0}, {0x9B, 4},
                                                     {0x9B, 8},    {0x9B, 12}, {0x9B, 16}};
  // Commands leaves out the search probes, so only the operation's own commands are compared.
  for (int u = 0; u < Units(); ++u) EXPECT_EQ(Commands(u), expected) << u;
}

TEST_P(AutoProgram, APartialLastBlockIsSentWhole) {
  // 5,120 bytes is one full 4 KB packet plus 1 KB, so two packets go out, while UnitBlockTotal
  // counts 5, i.e. 1,024-byte units.
  station.LoadFlashPattern(5120);
  RunOnAllUnits(0, [this](int u) { StartProgFlash(Ctx(), u); });
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(station.units.UnitBlockTotal[u], 5);
    EXPECT_EQ(Commands(u), (std::vector<std::pair<int, int>>{{0x95, 0}, {0x95, 4}}));
    // The second packet covers image bytes 4096..8191, beyond PrgDataSize.
    const auto flash = station.Unit(u).Chip().MainFlash();
    const auto& image = station.images->FlashImage;
    // The chip's first 8192 bytes must match the host image from FlashImageOffset on, so the
    // partial packet carries image bytes beyond the program range as well.
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 8192,
                           image.begin() + station.chip.FlashImageOffset));
  }
}

INSTANTIATE_TEST_SUITE_P(Units, AutoProgram, ::testing::Values(1, 10), UnitCountName);

// One single operation: its starter, how each chip is prepared from the image range, the expected
// log and gauge colour, and an optional check of the chip afterwards.
struct SingleOperationCase {
  const char* name;
  std::function<void(const OperationContext&, int)> start;
  std::function<void(sim::SimChip&, std::span<const uint8_t> image)> prepare;
  Lines log;
  GaugeColour colour;
  // What the chip holds afterwards, checked when set.
  std::function<void(const sim::SimChip&, std::span<const uint8_t> image)> check;
};

class SingleOperation : public StationTest {};

TEST_P(SingleOperation, LogsAndGaugesAsSpecified) {
  // Compares only the image-length prefix of the chip's main flash.
  const auto holdsImage = [](const sim::SimChip& c, std::span<const uint8_t> image) {
    EXPECT_TRUE(std::equal(image.begin(), image.end(), c.MainFlash().begin()));
  };
  const auto nothing = [](sim::SimChip&, std::span<const uint8_t>) {};
  // Gives the chip the image as if it had been programmed earlier.
  const auto preloaded = [](sim::SimChip& c, std::span<const uint8_t> image) {
    c.PreloadMain(0, image);
  };
  const std::vector<SingleOperationCase> cases = {
      {"program",
       StartProgFlash,
       nothing,
       {"开始Main Flash编程......", "Main Flash编程操作成功！"},
       GaugeColour::Blue,
       holdsImage},
      {"verify a programmed chip",
       StartVerifyFlash,
       preloaded,
       {"开始Main Flash数据校验......", "Flash数据校验成功！"},
       GaugeColour::Blue,
       holdsImage},
      {"blank check, blank",
       StartBlankCheck,
       nothing,
       {"开始芯片查空......", "芯片为空！"},
       GaugeColour::Blue,
       nullptr},
      {"blank check, not blank",
       StartBlankCheck,
       preloaded,
       {"开始芯片查空......", "芯片不为空！"},
       GaugeColour::Red,
       holdsImage},
      {"blank check, read-protected",
       StartBlankCheck,
       [](sim::SimChip& c, std::span<const uint8_t>) { c.SetReadProtected(true); },
       {"开始芯片查空......", "芯片已保护！", "芯片已被读保护！"},
       GaugeColour::Red,
       nullptr},
      {"blank check, write-protected",
       StartBlankCheck,
       [](sim::SimChip& c, std::span<const uint8_t>) { c.SetWriteProtected(true); },
       {"开始芯片查空......", "芯片已保护！", "芯片已被写保护！"},
       GaugeColour::Red,
       nullptr},
      {"erase",
       [](const OperationContext& ctx, int u) { StartErase(ctx, "执行芯片擦除......", u); },
       preloaded,
       {"执行芯片擦除......", "擦除芯片操作成功！"},
       GaugeColour::Blue,
       [](const sim::SimChip& c, std::span<const uint8_t>) { EXPECT_TRUE(c.IsBlank()); }},
      {"write BMI",
       StartWriteBmi,
       nothing,
       {"写芯片BMI Data......", "写BMI Data操作成功！"},
       GaugeColour::Blue,
       [](const sim::SimChip& c, std::span<const uint8_t>) { EXPECT_EQ(c.Bmi(), 0x3412); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    // Bytes 0 and 1 of the option data make the BMI 0x3412 that the write BMI case checks.
    s.images->ChipOptionData[0] = 0x12;
    s.images->ChipOptionData[1] = 0x34;
    // Every chip is prepared before any unit starts, from the same program range.
    for (int u = 0; u < Units(); ++u) c.prepare(s.Unit(u).Chip(), s.FlashProgramRange());
    // Auto-sequence value 0: a single operation is not part of an auto sequence.
    StartOnIdleUnits(s.Context(), 0, [&](int u) { c.start(s.Context(), u); });
    s.RunUntilIdle();
    for (int u = 0; u < Units(); ++u) {
      SCOPED_TRACE(u);
      EXPECT_EQ(op.unitLog[u], c.log);
      ExpectUnitEnded(s, op, u, c.colour);
      // Cases with a null check leave the chip's contents unchecked.
      if (c.check) c.check(s.Unit(u).Chip(), s.FlashProgramRange());
    }
  }
}

TEST_P(SingleOperation, WriteDataFlashAloneProgramsTheDataFlash) {
  station.LoadFlashPattern(kPrgSize);
  // 0x1800 bytes is one full 4 KB packet plus 2 KB, hence the two 0x99 commands with params 0 and
  // 4.
  station.AddDataFlash(0x1800);
  RunOnAllUnits(0, [this](int u) { StartProgEep(Ctx(), u); });
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u], (Lines{"开始EEP数据编程......", "EEP编程操作成功！"}));
    const auto data = station.Unit(u).Chip().DataFlash();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), station.images->EepImage.begin()));
    EXPECT_EQ(Commands(u), (std::vector<std::pair<int, int>>{{0x99, 0}, {0x99, 4}}));
  }
}

// Programming over data that was not erased leaves the AND of both in the flash; the verify that
// follows must find it on the unit where it happened and only there.
TEST_P(SingleOperation, VerifyCatchesTheChipThatDiffers) {
  station.LoadFlashPattern(kPrgSize);
  const int odd = Units() - 1;
  // A zero byte at 0x1234 on the last unit only: programming over it leaves 0x00 there, since any
  // byte ANDed with zero is zero.
  station.Unit(odd).Chip().PreloadMain(0x1234, std::vector<uint8_t>{0x00});
  RunOnAllUnits(0, [this](int u) { StartProgFlash(Ctx(), u); });
  // Drops the program's log so that only the verify's lines are compared.
  ForgetRecord();
  RunOnAllUnits(0, [this](int u) { StartVerifyFlash(Ctx(), u); });

  const uint8_t expected = station.FlashProgramRange()[0x1234];
  // A zero image byte would make the AND equal the image and leave nothing for the verify to
  // catch.
  ASSERT_NE(expected, 0);
  // Chips are numbered from 1 in the message, and the offset is printed as eight hex digits.
  EXPECT_EQ(op.verifyMismatches,
            Lines{StrPrintf("Chip %d: Offset Address=0x00001234,Buffer=0x%02x,Chip=0x00", odd + 1,
                            expected)});
  EXPECT_EQ(op.unitLog[odd], (Lines{"开始Main Flash数据校验......", "数据编程校验错误!"}));
  ExpectEnded(odd, GaugeColour::Red);
  // 0x1234 lies in the second packet, 0x1000..0x1FFF, so the verify stops at param 4 without
  // reading blocks 8, 12 and 16.
  EXPECT_EQ(Commands(odd).back(), (std::pair<int, int>{0x9B, 4}));  // stopped at the bad block
  for (int u = 0; u < odd; ++u) {
    EXPECT_EQ(op.unitLog[u], (Lines{"开始Main Flash数据校验......", "Flash数据校验成功！"}));
    ExpectEnded(u, GaugeColour::Blue);
  }
}

// "Yes" goes on to the next byte and opens a box for every further mismatch; "Abort" stops the
// compare. Either way the block fails.
TEST_P(SingleOperation, VerifyAsksAtEveryMismatchUntilAbort) {
  station.LoadFlashPattern(kPrgSize);
  for (int u = 0; u < Units(); ++u) {
    PreloadImage(u);
    // Four zero bytes at 0x10..0x13 on top of the image on every chip.
    station.Unit(u).Chip().PreloadMain(0x10, std::vector<uint8_t>(4, 0x00));
  }
  // Three answers per unit, Yes, Yes, Abort, so three mismatches per unit are expected; the third
  // one recorded is chip 1's at offset 0x12.
  for (int u = 0; u < Units(); ++u) {
    op.verifyAnswers.insert(
        op.verifyAnswers.end(),
        {VerifyMismatchAnswer::Yes, VerifyMismatchAnswer::Yes, VerifyMismatchAnswer::Abort});
  }
  RunOnAllUnits(0, [this](int u) { StartVerifyFlash(Ctx(), u); });
  EXPECT_EQ(op.verifyMismatches.size(), 3u * Units());
  EXPECT_EQ(op.verifyMismatches[2],
            StrPrintf("Chip 1: Offset Address=0x00000012,Buffer=0x%02x,Chip=0x00",
                      station.FlashProgramRange()[0x12]));
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u].back(), "数据编程校验错误!");
    ExpectEnded(u, GaugeColour::Red);
  }
}

TEST_P(SingleOperation, VerifyReplyWithResult6EndsWithoutComparing) {
  // The chips are left blank, so any compare would report mismatches; none may be recorded.
  station.LoadFlashPattern(kPrgSize);  // the chips are blank, so a compare would fail
  for (int u = 0; u < Units(); ++u) {
    station.Unit(u).Faults().Add(sim::Fault::ErrorCode({.command = kCmdReadFlash}, 6));
  }
  RunOnAllUnits(0, [this](int u) { StartVerifyFlash(Ctx(), u); });
  EXPECT_TRUE(op.verifyMismatches.empty());
  for (int u = 0; u < Units(); ++u) {
    // Result 6 ends the verify with the generic success line and a blue gauge.
    EXPECT_EQ(op.unitLog[u], (Lines{"开始Main Flash数据校验......", "操作成功！"}));
    ExpectEnded(u, GaugeColour::Blue);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, SingleOperation, ::testing::Values(1, 10), UnitCountName);

// A command for every unit starts only the connected idle units, and touches nothing of the
// others: a running unit keeps the bytes of the reply it waits for and its auto sequence (a
// Blank Check pressed during Auto Program must not turn the running units' verify off).
TEST(StartOnIdleUnits, TouchesOnlyTheUnitsItStarts) {
  RecordingOperator op;
  // Three units: unit 1 not connected, unit 2 busy with its auto-sequence flag set, and a non-zero
  // raw receive count on each to show which ones get cleared.
  SimulatedStation s(3, op);
  s.link->UnitConnected[1] = 0;
  s.units.UnitBusy[2] = 1;
  s.units.UnitAutoSeq = {0, 0, 1};
  s.link->RxRawCount = {4, 5, 6};
  std::vector<int> started;
  StartOnIdleUnits(s.Context(), 0, [&started](int u) { started.push_back(u); });
  EXPECT_EQ(started, std::vector<int>{0});
  // Starting a unit clears its raw receive count.
  EXPECT_EQ(s.link->RxRawCount[0], 0u);
  EXPECT_EQ(s.link->RxRawCount[1], 5u);  // not connected
  EXPECT_EQ(s.link->RxRawCount[2], 6u);  // running
  EXPECT_EQ(s.units.UnitAutoSeq[2], 1);

  // Once unit 2 is idle, value 1 starts units 0 and 2 and sets their auto-sequence flag, while
  // unconnected unit 1 keeps 0.
  s.units.UnitBusy[2] = 0;
  started.clear();
  StartOnIdleUnits(s.Context(), 1, [&started](int u) { started.push_back(u); });
  EXPECT_EQ(started, (std::vector<int>{0, 2}));
  EXPECT_EQ(s.units.UnitAutoSeq[0], 1);
  EXPECT_EQ(s.units.UnitAutoSeq[1], 0);
  // The array holds more entries than the three units, and the one past them is left at 0.
  EXPECT_EQ(s.units.UnitAutoSeq[3], 0);  // beyond UnitCount
}

// One download setup: whether a flash driver is needed, bytes of data flash (0 for none), whether
// the units only store the job, and the log expected on every unit.
struct DownloadCase {
  const char* name;
  bool needDriver;
  uint32_t dataFlash;
  bool downloadOnly;
  Lines log;
};

class Download : public StationTest {};

TEST_P(Download, EveryUnitStoresTheJobAndStartsOffline) {
  const std::vector<DownloadCase> cases = {
      {"with driver",
       true,
       0,
       false,
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "数据下载成功！"}},
      {"without driver",
       false,
       0,
       false,
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "数据下载成功！"}},
      {"with data flash",
       true,
       0x1800,
       false,
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "开始下载EEP Data数据......",
        "数据下载成功！"}},
      {"download only",
       true,
       0,
       true,
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "数据下载成功！"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    s.chip.NeedFlashDriver = c.needDriver;
    s.job.ProgramEep = c.dataFlash != 0 ? 1 : 0;
    if (c.dataFlash != 0) s.AddDataFlash(c.dataFlash);
    // With DownloadOnly the units store the job but do not go offline, as the last check of the
    // loop expects.
    s.units.DownloadOnly = c.downloadOnly;
    // Unit u gets first serial 100 + 5u and stride 5 times the unit count; with ten units unit 3
    // starts at 115 and steps by 50, so the units' serials interleave without repeats.
    s.job.SnValue = 100;
    s.job.SnStep = 5;

    StartOnIdleUnits(s.Context(), std::nullopt, [&s](int u) { StartDownload(s.Context(), u); });
    s.RunUntilIdle();

    EXPECT_EQ(s.units.DownloadDoneCount, Units());
    // True only in the download-only case, after every unit has stored its job.
    EXPECT_EQ(DownloadOnlyRunComplete(s.units), c.downloadOnly);
    for (int u = 0; u < Units(); ++u) {
      SCOPED_TRACE(u);
      EXPECT_EQ(op.unitLog[u], c.log);
      ExpectUnitEnded(s, op, u, GaugeColour::Blue);
      const auto& job = s.Unit(u).Job();
      ASSERT_TRUE(job.HasHeader());
      EXPECT_EQ(job.Header().snFirst, 100u + 5u * u);
      EXPECT_EQ(job.Header().snStride, 5 * Units());
      EXPECT_EQ(job.HasDriver(), c.needDriver);
      if (c.needDriver) {
        EXPECT_TRUE(
            std::equal(job.Driver().begin(), job.Driver().end(), s.driver.DriverImage.begin()));
        EXPECT_EQ(job.DriverSize(), s.driver.DriverSize);
      }
      const auto image = s.FlashProgramRange();
      // The stored flash data may be longer than the image, so only its prefix is compared; the
      // ASSERT keeps std::equal from reading past the end.
      ASSERT_GE(job.FlashData().size(), image.size());
      EXPECT_TRUE(std::equal(image.begin(), image.end(), job.FlashData().begin()));
      if (c.dataFlash != 0) {
        ASSERT_GE(job.EepData().size(), c.dataFlash);
        // Only the first dataFlash bytes of the stored data flash are compared, since the stored
        // data may be longer.
        EXPECT_TRUE(std::equal(job.EepData().begin(), job.EepData().begin() + c.dataFlash,
                               s.images->EepImage.begin()));
      }
      EXPECT_EQ(s.Unit(u).OfflineMode(), !c.downloadOnly);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Units, Download, ::testing::Values(1, 10), UnitCountName);

}  // namespace
}  // namespace tarvek::testing
