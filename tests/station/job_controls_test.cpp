// BuildJobSettings: the window's job controls into the job settings and the chip's configuration
// bytes.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/chip_selection.h"
#include "core/typed_number.h"
#include "station/job_controls.h"

namespace tarvek {
namespace {

using Cfg = std::array<uint8_t, 9>;

struct Built {
  Cfg cfg;
  JobSettings job;
  MemoryImages images{0};
};

// Selects the XMC1404 into a fresh descriptor and the built images, lets the case change the
// controls, the chip or the images, then builds. Selection reports failure by returning true, and
// EXPECT lets a failed selection run on so the later checks show what went wrong.
Built Build(const std::function<void(JobControls&, ChipDescriptor&, MemoryImages&)>& change) {
  Built built;
  ChipDescriptor chip;
  EXPECT_FALSE(SelectCatalogueChip(chip, built.images, "XMC1404-F064X0064"));
  JobControls controls;
  change(controls, chip, built.images);
  BuildJobSettings(controls, chip, built.images, built.job);
  // Copied after BuildJobSettings, so the bytes hold what selection left plus every bit the
  // controls set on top.
  built.cfg = chip.ChipCfg;
  return built;
}

TEST(BuildJobSettings, TheWindowsDefaultsGiveTheStartUpJob) {
  const Built built = Build([](JobControls&, ChipDescriptor&, MemoryImages&) {});
  // Selection leaves 0x80, 0, 0, 0, 1, 16, 0, 0; the controls add the always-set bit 7 of byte 1,
  // the 0x17 of byte 3 and the power-up time.
  EXPECT_EQ(built.cfg, (Cfg{0x80, 0x80, 0x00, 0x17, 0x01, 0x10, 0x00, 0x00, 10}));
  EXPECT_EQ(built.job.AutoDetect, 15);
  EXPECT_EQ(built.job.ChipInDelay, 17);
  EXPECT_EQ(built.job.ChipOutDelay, 17);
  EXPECT_EQ(built.job.PowerDownDelay, 10);
  EXPECT_EQ(built.job.RunTime, 50);
  EXPECT_EQ(built.job.ProgramBmi, 0);
  EXPECT_EQ(built.job.ProgramEep, 0);
  // 0x04 is the big-endian flag alone. The count-limit and serial-number boxes stay unticked here,
  // so nothing else is set.
  EXPECT_EQ(built.job.SnFlags, 0x04);  // big-endian serial numbers, ticked by default
  EXPECT_EQ(built.job.SnSize, 4);
  EXPECT_EQ(built.job.SnStep, 1);
  EXPECT_EQ(built.job.SnAddr, 0x0000FFF0u);
  // The selected chip's option data: C3 F8 at 0, 3C 07 at 16, 0xFF in the other 124 of 128 bytes.
  EXPECT_EQ(built.images.OptSum16, 124 * 0xFF + 0xC3 + 0xF8 + 0x3C + 0x07);
}

TEST(BuildJobSettings, EachControlSetsItsBitsAndKeepsTheOthers) {
  struct Case {
    const char* name;
    std::function<void(JobControls&, ChipDescriptor&, MemoryImages&)> change;
    size_t byte;
    uint8_t expected;
  };
  // Each case names the one configuration byte it checks and that byte's value after the change.
  // The other bytes are not compared. In the kept-bits case the chip starts byte 1 at 0x7F. The
  // controls clear the bits they own (0x1B) and add the always-set 0x80, so 0x64 | 0x80 gives
  // 0xE4.
  const Case cases[] = {
      {"power stays on", [](auto& c, auto&, auto&) { c.powerOffAfter = false; }, 2, 0x80},
      {"reset item and chip start",
       [](auto& c, auto&, auto&) {
         c.resetItem = 2;
         c.startChipAfter = true;
       },
       2, 0x06},
      {"data flash", [](auto& c, auto&, auto&) { c.programEep = true; }, 3, 0x3F},
      {"data flash and BMI",
       [](auto& c, auto&, auto&) {
         c.programEep = true;
         c.programBmi = true;
       },
       3, 0x7F},
      {"slow clock, run and shut",
       [](auto& c, auto&, auto&) {
         c.slowSwclk = true;
         c.runAndShut = true;
       },
       0, 0xD0},
      {"5 V, error if not blank, blank is zero",
       [](auto& c, auto&, auto& images) {
         c.voltageItem = 1;
         c.errorIfNotBlank = true;
         images.BlankIsZero = true;
       },
       1, 0x99},
      {"bits 2, 5 and 6 of byte 1 are kept",
       [](auto&, auto& chip, auto&) { chip.ChipCfg[1] = 0x64 | 0x1B; }, 1, 0xE4},
      {"erase data flash", [](auto& c, auto&, auto&) { c.eraseEep = true; }, 4, 0x03},
      {"power-up time in 10 ms", [](auto& c, auto&, auto&) { c.powerUpMs = 259; }, 8, 25},
  };
  // SCOPED_TRACE names the failing case, because every case runs through the same EXPECT line.
  for (const auto& [name, change, byte, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Build(change).cfg[byte], expected);
  }
}

// Times are cut to whole units and never rounded up. For example 19 ms of power-down gives 1 and
// 1999 ms of run time gives 199, in 10 ms steps. A chip-in time of 539 ms gives 17, the same as
// the default.
TEST(BuildJobSettings, TimesAreWholeUnitsAndFlagsFollowTheirBoxes) {
  const Built built = Build([](JobControls& c, ChipDescriptor&, MemoryImages&) {
    c.chipInMs = 539;
    c.chipOutMs = 2000;
    c.powerDownMs = 19;
    c.runTimeMs = 1999;
    c.autoDetect = false;
    c.countLimit = true;
    c.serialNumbers = true;
    c.bigEndianSerial = false;
    c.programBmi = true;
  });
  EXPECT_EQ(built.job.ChipInDelay, 17);
  EXPECT_EQ(built.job.ChipOutDelay, 66);
  EXPECT_EQ(built.job.PowerDownDelay, 1);
  EXPECT_EQ(built.job.RunTime, 199);
  EXPECT_EQ(built.job.AutoDetect, 0);
  // The big-endian flag 0x04 is cleared, and the two ticked boxes together give 0x41.
  EXPECT_EQ(built.job.SnFlags, 0x41);
  EXPECT_EQ(built.job.ProgramBmi, 1);
}

// The texts take the prefixes "0x", "x" and "$" as hexadecimal and read anything else as decimal.
// Each result is cut to its field's width. A step of 0x12345 keeps 0x2345, and 0x1FFFFFFFF and
// "-1" both end as 0xFFFFFFFF.
TEST(BuildJobSettings, SerialNumberTextsAreTypedIntegers) {
  struct Case {
    const char* step;
    const char* value;
    const char* addr;
    uint16_t snStep;
    uint32_t snValue;
    uint32_t snAddr;
  };
  const Case cases[] = {
      {"0x01", "0x00000000", "0x0000FFF0", 1, 0, 0xFFF0},
      {"16", "1000", "$10001000", 16, 1000, 0x10001000},
      {"0x10", "x12345678", "4294967295", 16, 0x12345678, 0xFFFFFFFF},
      // Wider values keep their low bits.
      {"0x12345", "0x1FFFFFFFF", "-1", 0x2345, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Built built = Build([&](JobControls& controls, ChipDescriptor&, MemoryImages&) {
      controls.snStepText = c.step;
      controls.snValueText = c.value;
      controls.snAddrText = c.addr;
    });
    EXPECT_EQ(built.job.SnStep, c.snStep);
    EXPECT_EQ(built.job.SnValue, c.snValue);
    EXPECT_EQ(built.job.SnAddr, c.snAddr);
  }
}

// The fields are converted in order, and the first text that is no number throws. The count limit
// and the step are already written by then. The address and device fields come later and keep the
// values the job held before.
TEST(BuildJobSettings, AFieldThatIsNoNumberStopsWithTheFieldsBeforeItWritten) {
  ChipDescriptor chip;
  MemoryImages images{0};
  ASSERT_FALSE(SelectCatalogueChip(chip, images, "XMC1404-F064X0064"));
  JobSettings job;
  job.SnAddr = 0x1234;
  job.DevAddr = 9;
  JobControls controls;
  controls.maxProgCount = 77;
  controls.snStepText = "0x02";
  controls.snValueText = "12ab";
  // The throw is caught here rather than with EXPECT_THROW, so that the message and the job's
  // state afterwards can both be checked.
  try {
    BuildJobSettings(controls, chip, images, job);
    FAIL() << "no conversion error";
  } catch (const IntegerConversionError& error) {
    EXPECT_STREQ(error.what(), "'12ab' is not a valid integer value");
  }
  EXPECT_EQ(job.MaxProgCount, 77u);
  EXPECT_EQ(job.SnStep, 2);
  EXPECT_EQ(job.SnAddr, 0x1234u);
  EXPECT_EQ(job.DevAddr, 9);
}

}  // namespace
}  // namespace tarvek
