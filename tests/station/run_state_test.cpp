/*
 * Checks that ResetRunState returns a run in progress to the start-up state. The fixture selects a
 * chip and then gives every field the reset should touch a value unlike its start-up one, across
 * the chip descriptor, the memory images, the job settings, the unit link and the operation state.
 * The test calls the reset once and compares each field. Start-up values are not all zero, because
 * several settings come back to fixed defaults.
 */
#include "station/run_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/chip_selection.h"
#include "link/receive_path.h"

namespace tarvek {
namespace {

// A run in full swing: a chip selected and loaded, settings changed, units connected, busy and
// counted, half a frame in a receive buffer.
struct RunInProgress : ::testing::Test {
  // A true result from SelectCatalogueChip stops the fixture before the run is faked.
  void SetUp() override {
    ASSERT_FALSE(SelectCatalogueChip(chip, *images, "XMC1302-Q040X0200"));
    chip.ObjFileLoaded = true;
    images->ObjFileName = "app.hex";
    images->FileAcc32 = images->FlashAcc32 = images->ChipAcc32 = 0x1234;
    images->FlashChk16 = images->OptSum16 = 7;
    images->FlashImage[5000] = 0x42;
    job.ModelName = "TarvekIFN";
    job.AutoDetect = 15;
    job.PowerDownDelay = 3;
    job.ChipInDelay = job.ChipOutDelay = 1;
    job.MaxProgCount = 99;
    job.SnFlags = 0x41;
    // Every unit slot up to kMaxUnits gets nonzero state, so a reset that covers only some of the
    // units is caught.
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      link->UnitState[unit] = 25;
      link->UnitTimeout[unit] = 3;
      link->UnitConnected[unit] = 1;
      link->RxRawCount[unit] = 17;
      link->RxDiscarding[unit] = true;
      units.UnitBusy[unit] = units.UnitAutoSeq[unit] = units.UnitGaugeAuto[unit] = 1;
      units.UnitUpgrading[unit] = 1;
      units.UnitBlock[unit] = 8;
      units.UnitBlockTotal[unit] = 200;
      units.UnitOkCount[unit] = 5;
      units.UnitNgCount[unit] = 2;
    }
    units.TotalOkCount = 50;
    units.FoundCount = units.DownloadDoneCount = 10;
  }

  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
  JobSettings job;
  std::unique_ptr<UnitLink> link = std::make_unique<UnitLink>();
  OperationState units;
};

TEST_F(RunInProgress, ResetLeavesTheStartUpState) {
  ResetRunState(chip, *images, job, *link, units);

  EXPECT_FALSE(chip.ChipSelected);
  EXPECT_FALSE(chip.ObjFileLoaded);
  EXPECT_TRUE(chip.ChipName.empty());
  EXPECT_EQ(chip.MainFlashSize, 0u);
  EXPECT_EQ(chip.FlashStartAddr, 0u);
  EXPECT_EQ(chip.FlashEndAddr, 0u);
  EXPECT_EQ(chip.FlashPageSize, 0);
  EXPECT_EQ(chip.ChipIndex, 0);
  EXPECT_EQ(chip.ChipSeriesCode, 0);
  EXPECT_EQ(chip.ChipCfg, (std::array<uint8_t, 9>{0, 0, 0, 0, 0, 0, 0, 0, 10}));  // PowerUpDelay

  EXPECT_TRUE(images->ObjFileName.empty());
  EXPECT_EQ(images->FileAcc32, 0u);
  EXPECT_EQ(images->FlashAcc32, 0u);
  EXPECT_EQ(images->ChipAcc32, 0u);
  EXPECT_EQ(images->FlashChk16, 0);
  EXPECT_EQ(images->OptSum16, 0);
  EXPECT_EQ(images->FlashImage[5000], 0x42) << "the blank fill is a separate step";

  // Job settings return to defaults rather than to zero: a power-down delay of 10 and chip-in and
  // chip-out delays of 17.
  EXPECT_EQ(job.ModelName, "TarvekXX");
  EXPECT_EQ(job.AutoDetect, 0);
  EXPECT_EQ(job.PowerDownDelay, 10);
  EXPECT_EQ(job.ChipInDelay, 17);
  EXPECT_EQ(job.ChipOutDelay, 17);
  EXPECT_EQ(job.MaxProgCount, 0u);
  EXPECT_EQ(job.SnFlags, 0);

  EXPECT_EQ(units.FoundCount, 0);
  EXPECT_EQ(units.DownloadDoneCount, 0);
  EXPECT_EQ(units.TotalOkCount, 0);
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    // The unit index goes into every failure message raised in this loop.
    SCOPED_TRACE(unit);
    EXPECT_EQ(link->UnitState[unit], kUnitIdle);
    // A unit's timeout also returns to a nonzero value, 200.
    EXPECT_EQ(link->UnitTimeout[unit], 200);
    EXPECT_EQ(link->UnitConnected[unit], 0);
    EXPECT_EQ(link->RxRawCount[unit], 0u);
    EXPECT_FALSE(link->RxDiscarding[unit]);
    EXPECT_EQ(units.UnitBusy[unit], 0);
    EXPECT_EQ(units.UnitAutoSeq[unit], 0);
    EXPECT_EQ(units.UnitGaugeAuto[unit], 0);
    EXPECT_EQ(units.UnitUpgrading[unit], 0);
    EXPECT_EQ(units.UnitBlock[unit], 0);
    EXPECT_EQ(units.UnitBlockTotal[unit], 0);
    EXPECT_EQ(units.UnitOkCount[unit], 0);
    EXPECT_EQ(units.UnitNgCount[unit], 0);
  }
}

}  // namespace
}  // namespace tarvek
