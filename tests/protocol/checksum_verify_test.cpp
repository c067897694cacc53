// The verify by the chip's own checksums: one read-checksums command over the programmed range in
// place of the read-back of every block, its two 16-bit checks compared with the image the unit
// was programmed from (with the unit's own serial number in place), for the main flash and, where
// it is programmed, the data flash.

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/str_printf.h"
#include "link/commands.h"
#include "link/little_endian.h"
#include "link/unit_flash_patch.h"
#include "link/unit_states.h"
#include "station/job_controls.h"
#include "station/serial_numbers.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

constexpr uint32_t kPrgSize = 0x5000;
constexpr uint32_t kDataFlashSize = 0x1800;
const std::pair<int, int> kReadChecksums{kCmdOperation, kOpReadChecksum};

struct Pair {
  uint16_t chk16;
  uint16_t sum16;
};

Pair PairOf(std::span<const uint8_t> bytes) {
  const auto last = static_cast<uint32_t>(bytes.size() - 1);
  return {Chk16(bytes, 0, last), static_cast<uint16_t>(Acc32(bytes, 0, last))};
}

std::string MismatchLine(const char* memory, Pair chip, Pair image) {
  return StrPrintf("%s校验和校验错误！芯片CRC/ACC = 0x%04x/0x%04x，数据CRC/ACC = 0x%04x/0x%04x",
                   memory, chip.chk16, chip.sum16, image.chk16, image.sum16);
}

class ChecksumVerify : public StationTest {
 protected:
  ChecksumVerify() {
    station.LoadFlashPattern(kPrgSize);
    station.units.UnitVerifyChecksum.fill(1);
  }

  void WithDataFlash() {
    station.AddDataFlash(kDataFlashSize);
    station.job.ProgramEep = 1;
  }

  void RunVerify() {
    RunOnAllUnits(0, [this](int u) { StartVerify(Ctx(), u); });
  }

  Pair ImageFlashPair() { return PairOf(station.FlashProgramRange()); }
  Pair ImageEepPair() {
    return PairOf(std::span<const uint8_t>(station.images->EepImage).first(kDataFlashSize));
  }
  Pair ChipFlashPair(int unit) {
    return PairOf(station.Unit(unit).Chip().MainFlash().first(kPrgSize));
  }
  Pair ChipEepPair(int unit) {
    return PairOf(station.Unit(unit).Chip().DataFlash().first(kDataFlashSize));
  }
};

// Auto Program sends one read-checksums command where the full sequence reads every block back,
// and the chips end up holding the job exactly as with the full sequence.
TEST_P(ChecksumVerify, AutoProgramReplacesTheReadBackWithOneCommand) {
  struct Case {
    const char* name;
    bool dataFlash;
    bool bmi;
    Lines tail;
  };
  const std::vector<Case> cases = {
      {"main flash",
       false,
       false,
       {"开始芯片校验和校验......", "芯片校验和校验成功！", "编程操作成功！"}},
      {"with data flash",
       true,
       false,
       {"开始芯片校验和校验......", "芯片校验和校验成功！", "编程操作成功！"}},
      {"with BMI",
       false,
       true,
       {"开始芯片校验和校验......", "芯片校验和校验成功！", "写芯片BMI Data......",
        "写BMI Data操作成功！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    s.units.UnitVerifyChecksum.fill(1);
    s.job.ProgramBmi = c.bmi ? 1 : 0;
    if (c.dataFlash) {
      s.AddDataFlash(kDataFlashSize);
      s.job.ProgramEep = 1;
    }
    StartOnIdleUnits(s.Context(), 1, [&s](int u) { StartAutoProgram(s.Context(), u); });
    s.RunUntilIdle();

    const auto image = s.FlashProgramRange();
    for (int u = 0; u < Units(); ++u) {
      SCOPED_TRACE(u);
      Lines tail(op.unitLog[u].end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                 op.unitLog[u].end());
      EXPECT_EQ(tail, c.tail);
      std::vector<std::pair<int, int>> commands;
      for (const auto& command : s.Unit(u).Received()) {
        if (command.code != kCmdProgFlash && command.code != kCmdProgEep &&
            command.code != sim::command::kSearchProbe) {
          commands.emplace_back(command.code, command.param);
        }
      }
      std::vector<std::pair<int, int>> expected = {{kCmdOperation, kOpBlankCheck}, kReadChecksums};
      if (c.bmi) expected.emplace_back(kCmdOperation, kOpWriteBmi);
      EXPECT_EQ(commands, expected);
      EXPECT_TRUE(std::equal(image.begin(), image.end(), s.Unit(u).Chip().MainFlash().begin()));
      if (c.dataFlash) {
        const auto data = s.Unit(u).Chip().DataFlash();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), s.images->EepImage.begin()));
      }
      ExpectUnitEnded(s, op, u, GaugeColour::Blue);
      EXPECT_EQ(op.outcomes[u], UnitOutcome::kSucceeded);
    }
  }
}

// A chip that the unit called blank although it was not: programming over its old byte leaves
// the AND of both, which the checksums of the whole range must catch in the unit where it
// happened and only there.
TEST_P(ChecksumVerify, AutoProgramOverAChipTheUnitCalledBlankFails) {
  const int odd = Units() - 1;
  station.Unit(odd).Chip().PreloadMain(0x1234, std::vector<uint8_t>{0x00});
  station.Unit(odd).Faults().Add(
      sim::Fault::ErrorCode({.command = kCmdOperation, .param = kOpBlankCheck}, 0));
  RunOnAllUnits(1, [this](int u) { StartAutoProgram(Ctx(), u); });

  ASSERT_NE(ChipFlashPair(odd).chk16, ImageFlashPair().chk16);
  EXPECT_EQ(op.unitLog[odd].back(),
            MismatchLine("Main Flash", ChipFlashPair(odd), ImageFlashPair()));
  ExpectEnded(odd, GaugeColour::Red);
  EXPECT_EQ(op.outcomes[odd], UnitOutcome::kFailed);
  for (int u = 0; u < odd; ++u) {
    EXPECT_EQ(op.unitLog[u].back(), "编程操作成功！");
    ExpectEnded(u, GaugeColour::Blue);
  }
}

// Verify alone, on chips that hold the job but for one wrong bit: wherever it lies in the range,
// in the main flash or in the data flash, the unit fails with a line naming the chip's pair and the
// image's, and no box asks the operator anything.
TEST_P(ChecksumVerify, ASingleWrongBitAnywhereFailsTheVerify) {
  struct Case {
    const char* name;
    bool dataFlash;
    size_t offset;  // in the memory the bit is wrong in
    uint8_t bit;
  };
  const std::vector<Case> cases = {
      {"first main-flash byte", false, 0, 0x01},
      {"middle of the main flash", false, 0x2345, 0x10},
      {"last programmed byte", false, kPrgSize - 1, 0x80},
      {"first data-flash byte", true, 0, 0x02},
      {"last data-flash byte", true, kDataFlashSize - 1, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    s.units.UnitVerifyChecksum.fill(1);
    s.AddDataFlash(kDataFlashSize);
    s.job.ProgramEep = 1;
    const auto image = s.FlashProgramRange();
    const std::span<const uint8_t> eep(s.images->EepImage.data(), kDataFlashSize);
    for (int u = 0; u < Units(); ++u) {
      s.Unit(u).Chip().PreloadMain(0, image);
      s.Unit(u).Chip().ProgramData(0, eep);
    }
    // Only the last unit's chip is wrong.
    const int odd = Units() - 1;
    std::vector<uint8_t> wrong(c.dataFlash ? eep.begin() : image.begin(),
                               c.dataFlash ? eep.end() : image.end());
    wrong[c.offset] ^= c.bit;
    sim::SimChip chip(s.Unit(odd).Chip().Geometry());
    chip.PreloadMain(0, c.dataFlash ? std::vector<uint8_t>(image.begin(), image.end()) : wrong);
    chip.ProgramData(0, c.dataFlash ? wrong : std::vector<uint8_t>(eep.begin(), eep.end()));
    s.Unit(odd).InsertChip(std::move(chip));

    StartOnIdleUnits(s.Context(), 0, [&s](int u) { StartVerify(s.Context(), u); });
    s.RunUntilIdle();

    const Pair imageMain = PairOf(image);
    const Pair imageEep = PairOf(eep);
    const auto chipMain = PairOf(s.Unit(odd).Chip().MainFlash().first(kPrgSize));
    const auto chipEep = PairOf(s.Unit(odd).Chip().DataFlash().first(kDataFlashSize));
    const std::string expected = c.dataFlash ? MismatchLine("EEP Data", chipEep, imageEep)
                                             : MismatchLine("Main Flash", chipMain, imageMain);
    EXPECT_EQ(op.unitLog[odd], (Lines{"开始芯片校验和校验......", expected}));
    ExpectUnitEnded(s, op, odd, GaugeColour::Red);
    EXPECT_EQ(op.outcomes[odd], UnitOutcome::kFailed);
    EXPECT_TRUE(op.verifyMismatches.empty());
    for (int u = 0; u < odd; ++u) {
      EXPECT_EQ(op.unitLog[u], (Lines{"开始芯片校验和校验......", "芯片校验和校验成功！"}));
      ExpectUnitEnded(s, op, u, GaugeColour::Blue);
    }
  }
}

// A chip wrong in both memories is named twice, main flash first.
TEST_P(ChecksumVerify, BothMemoriesWrongAreBothNamed) {
  WithDataFlash();
  for (int u = 0; u < Units(); ++u) {
    station.Unit(u).Chip().PreloadMain(0x10, std::vector<uint8_t>{0x00});
  }
  RunVerify();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u], (Lines{"开始芯片校验和校验......",
                                    MismatchLine("Main Flash", ChipFlashPair(u), ImageFlashPair()),
                                    MismatchLine("EEP Data", ChipEepPair(u), ImageEepPair())}));
    ExpectEnded(u, GaugeColour::Red);
  }
}

// Without ProgramEep the data flash is not part of the job: whatever it holds, only the main
// flash is compared.
TEST_P(ChecksumVerify, AnUnprogrammedDataFlashIsNotCompared) {
  station.AddDataFlash(kDataFlashSize);
  for (int u = 0; u < Units(); ++u) PreloadImage(u);  // data flash left blank, unlike the image
  RunVerify();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u], (Lines{"开始芯片校验和校验......", "芯片校验和校验成功！"}));
    ExpectEnded(u, GaugeColour::Blue);
  }
}

// The unit's answer to the read-checksums command decides before any compare: an error code ends
// the unit with its text, 6 ends it as a success without a compare (a B step), and a reply without
// the checksums is a packet error.
TEST_P(ChecksumVerify, TheUnitsAnswerToTheCommand) {
  struct Case {
    const char* name;
    sim::Fault fault;
    Lines log;
    GaugeColour colour;
  };
  const sim::FaultTrigger onReadChecksums{.command = kCmdOperation, .param = kOpReadChecksum};
  const std::vector<Case> cases = {
      {"read-protected",
       sim::Fault::ErrorCode(onReadChecksums, sim::result::kReadProtected),
       {"开始芯片校验和校验......", "芯片已被读保护！"},
       GaugeColour::Red},
      {"no chip",
       sim::Fault::ErrorCode(onReadChecksums, sim::result::kChipAbsent),
       {"开始芯片校验和校验......", "芯片型号错误或不存在!"},
       GaugeColour::Red},
      {"result 6",
       sim::Fault::ErrorCode(onReadChecksums, 6),
       {"开始芯片校验和校验......", "操作成功！"},
       GaugeColour::Blue},
      {"wrong check word",
       sim::Fault::BadCheckWord(onReadChecksums),
       {"开始芯片校验和校验......", "操作失败！错误代码: 035/0x23"},
       GaugeColour::Red},
      {"result 0 without the checksums",
       sim::Fault::ErrorCode(onReadChecksums, 0),
       {"开始芯片校验和校验......", "数据包错误！"},
       GaugeColour::Red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    s.LoadFlashPattern(kPrgSize);
    s.units.UnitVerifyChecksum.fill(1);
    for (int u = 0; u < Units(); ++u) {
      s.Unit(u).Chip().PreloadMain(0, s.FlashProgramRange());
      s.Unit(u).Faults().Add(c.fault);
    }
    StartOnIdleUnits(s.Context(), 0, [&s](int u) { StartVerify(s.Context(), u); });
    s.RunUntilIdle();
    for (int u = 0; u < Units(); ++u) {
      SCOPED_TRACE(u);
      EXPECT_EQ(op.unitLog[u], c.log);
      ExpectUnitEnded(s, op, u, c.colour);
    }
  }
}

// The step waits for a unit that reads its whole chip before it answers: its reply budget is the
// erase's, not one block's.
TEST_P(ChecksumVerify, TheStepAllowsTheUnitToReadTheChip) {
  for (int u = 0; u < Units(); ++u) {
    PreloadImage(u);
    station.Unit(u).Faults().Add(sim::Fault::DelayReply(
        {.command = kCmdOperation, .param = kOpReadChecksum}, 1500));  // 15 s in 10 ms ticks
  }
  StartOnIdleUnits(Ctx(), 0, [this](int u) { StartVerify(Ctx(), u); });
  station.Pump();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(station.link->UnitState[u], unit_state::kVerifyChecksum);
  }
  station.RunUntilIdle();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u].back(), "芯片校验和校验成功！");
    ExpectEnded(u, GaugeColour::Blue);
  }
}

// Without the choice the verify reads every block back, as it always did.
TEST_P(ChecksumVerify, TheFullReadBackStaysTheDefault) {
  station.units.UnitVerifyChecksum.fill(0);
  for (int u = 0; u < Units(); ++u) PreloadImage(u);
  RunVerify();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(Commands(u), (std::vector<std::pair<int, int>>{
                               {0x9B, 0}, {0x9B, 4}, {0x9B, 8}, {0x9B, 12}, {0x9B, 16}}));
    EXPECT_EQ(op.unitLog[u].back(), "Flash数据校验成功！");
  }
}

INSTANTIATE_TEST_SUITE_P(Units, ChecksumVerify, ::testing::Values(1, 10), UnitCountName);

// On-line serial numbers: every unit programs its own number, so every chip's checksums differ,
// and each unit compares its chip with the image carrying its own number. A chip that carries
// another unit's number fails.
TEST(ChecksumVerifySerialNumbers, EachUnitComparesWithItsOwnNumber) {
  constexpr int kUnits = 10;
  RecordingOperator op;
  SimulatedStation station(kUnits, op);
  station.LoadFlashPattern(kPrgSize);
  station.units.UnitVerifyChecksum.fill(1);
  JobControls& c = station.controls;
  c.serialNumbers = true;
  c.pcSerialNumbers = true;
  c.snValueText = "1000";
  c.snStepText = "3";
  c.snAddrText = "0x10003FF0";
  OnlineSerialNumbers serials(c);
  BuildJobSettings(c, station.chip, *station.images, station.job);
  ASSERT_TRUE(serials.Prepare(station.chip, *station.images, station.job, op));
  const OperationContext ctx = station.Context();
  serials.StartUnits(
      ctx, uint8_t{1}, [&](int u) { StartAutoProgram(ctx, u); }, c, station.job);
  station.RunUntilIdle();

  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(op.unitLog[u].back(), "编程操作成功！");
    ExpectUnitEnded(station, op, u, GaugeColour::Blue);
    // Not the image as loaded: the number is in it.
    EXPECT_NE(PairOf(station.Unit(u).Chip().MainFlash().first(kPrgSize)).chk16,
              PairOf(station.FlashProgramRange()).chk16);
  }

  // Units 1 and 2 swap their chips; a Verify of every unit then fails exactly those two.
  sim::SimChip first = station.Unit(0).Chip();
  station.Unit(0).InsertChip(station.Unit(1).Chip());
  station.Unit(1).InsertChip(std::move(first));
  op = RecordingOperator{};
  StartOnIdleUnits(station.Context(), 0, [&station](int u) { StartVerify(station.Context(), u); });
  station.RunUntilIdle();
  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    const bool swapped = u < 2;
    ExpectUnitEnded(station, op, u, swapped ? GaugeColour::Red : GaugeColour::Blue);
    if (swapped) {
      const UnitFlashPatch& own = station.link->FlashPatch[u];
      EXPECT_EQ(
          op.unitLog[u].back(),
          MismatchLine("Main Flash", PairOf(station.Unit(u).Chip().MainFlash().first(kPrgSize)),
                       Pair{own.flashChk16, own.flashSum16}));
    }
  }
}

}  // namespace
}  // namespace tarvek::testing
