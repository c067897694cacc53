// Status reports of units programming on their own after a download: each step is logged once,
// the gauges follow, and good and failed chips are counted per unit and in total.

#include <gtest/gtest.h>

#include "link/unit_states.h"
#include "sim/unit_codes.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

const Lines kGoodChip = {"Initial Programming Interface ....", "Chip Blank Checking....",
                         "Do Main Flash Programming....", "Do Main Flash Verification....",
                         "Progrmming Completed : Successed !"};

class OfflineReports : public StationTest {
 protected:
  void SetUp() override {
    station.LoadFlashPattern(0x5000);
    station.job.AutoDetect = 15;
    RunOnAllUnits(std::nullopt, [this](int u) { StartDownload(Ctx(), u); });
    for (int u = 0; u < Units(); ++u) ASSERT_TRUE(station.Unit(u).OfflineMode()) << u;
    ForgetRecord();
  }
  // A fresh chip goes into every socket; the units program them at once.
  void InsertChips() {
    for (int u = 0; u < Units(); ++u) station.Unit(u).InsertChip(sim::SimChip());
    station.Pump();
  }
};

TEST_P(OfflineReports, EachStepIsLoggedAndEveryChipCounted) {
  const int last = Units() - 1;
  station.Unit(last).Faults().AddOffline(
      {.step = sim::status_step::kProgramFlash, .chip = 2, .errorCode = sim::result::kFlashError});
  InsertChips();
  InsertChips();

  for (int u = 0; u < Units(); ++u) {
    SCOPED_TRACE(u);
    Lines expected = kGoodChip;
    expected.push_back("OK=1, NG=0.");
    if (u == last) {
      expected.insert(expected.end(),
                      {"Initial Programming Interface ....", "Chip Blank Checking....",
                       "Do Main Flash Programming....",
                       "Progrmming Completed : Failed : Error=0x2c!", "OK=1, NG=1."});
    } else {
      expected.insert(expected.end(), kGoodChip.begin(), kGoodChip.end());
      expected.push_back("OK=2, NG=0.");
    }
    EXPECT_EQ(op.unitLog[u], expected);
    const auto& g = op.gauges[u];
    EXPECT_EQ(g.progress, g.maximum);
    EXPECT_EQ(g.colour, u == last ? GaugeColour::Red : GaugeColour::Blue);
    // A status report neither starts nor ends a host operation.
    EXPECT_FALSE(station.units.UnitBusy[u]);
    EXPECT_EQ(station.link->UnitState[u], kUnitIdle);
  }
  EXPECT_EQ(station.units.TotalOkCount, 2 * Units() - 1);
  EXPECT_EQ(station.units.TotalNgCount, 1);
  EXPECT_EQ(station.units.UnitNgCount[last], 1);
}

TEST_P(OfflineReports, AReportThatDoesNotBalanceIsDropped) {
  for (int u = 0; u < Units(); ++u) {
    station.Unit(u).Faults().AddOffline(
        {.step = sim::status_step::kBlankCheck, .chip = 1, .badBalance = true});
  }
  InsertChips();
  for (int u = 0; u < Units(); ++u) {
    EXPECT_EQ(op.unitLog[u],
              (Lines{"Initial Programming Interface ....", "Do Main Flash Programming....",
                     "Do Main Flash Verification....", "Progrmming Completed : Successed !",
                     "OK=1, NG=0."}))
        << u;
  }
}

// A chip's whole run, its completion report included, arrives while a host operation waits for
// its reply. The reports reach the log, but the operation neither ends nor starts again: its own
// reply, behind them on the line, still ends it, or, when that reply is lost, the supervision.
TEST_P(OfflineReports, ReportsThatArriveWhileAnOperationRunsLeaveItRunning) {
  const Lines reportLines = [] {
    Lines lines = kGoodChip;
    lines.push_back("OK=1, NG=0.");
    return lines;
  }();

  // The command is queued for the units, the chips go in first: every report is on the line
  // ahead of the reply.
  StartOnIdleUnits(Ctx(), 0, [this](int u) { StartBlankCheck(Ctx(), u); });
  for (int u = 0; u < Units(); ++u) {
    ASSERT_TRUE(station.units.UnitBusy[u]);
    station.Unit(u).InsertChip(sim::SimChip());
  }
  station.Pump();
  for (int u = 0; u < Units(); ++u) {
    SCOPED_TRACE(u);
    Lines expected{"开始芯片查空......"};
    expected.insert(expected.end(), reportLines.begin(), reportLines.end());
    expected.push_back("芯片不为空！");  // the chip the run has just programmed
    EXPECT_EQ(op.unitLog[u], expected);
    ExpectEnded(u, GaugeColour::Red);
  }

  // The reply of the next blank check is lost: after the reports the unit still waits for it.
  ForgetRecord();
  for (int u = 0; u < Units(); ++u) {
    station.Unit(u).Faults().Add(sim::Fault::DropReply({.command = 0x93, .param = 0x05}));
  }
  StartOnIdleUnits(Ctx(), 0, [this](int u) { StartBlankCheck(Ctx(), u); });
  station.Pump();
  InsertChips();
  for (int u = 0; u < Units(); ++u) {
    SCOPED_TRACE(u);
    EXPECT_TRUE(station.units.UnitBusy[u]);
    EXPECT_EQ(station.link->UnitState[u], unit_state::kBlankCheck);
  }
  station.RunUntilIdle();
  for (int u = 0; u < Units(); ++u) {
    SCOPED_TRACE(u);
    EXPECT_EQ(op.unitLog[u].back(), "命令执行操作超时！");
    ExpectEnded(u, GaugeColour::Red);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, OfflineReports, ::testing::Values(1, 10), UnitCountName);

}  // namespace
}  // namespace tarvek::testing
