// The per-unit report primitives: result texts, the bracket of an operation, status reports and
// the supervision tick.

#include <gtest/gtest.h>

#include <vector>

#include "link/result_texts.h"
#include "link/starters.h"
#include "link/status_report.h"
#include "link/supervision.h"
#include "link/unit_report.h"
#include "tests/link/operation_fixture.h"

namespace tarvek::testing {
namespace {

using Gauge = RecordingOperator::Gauge;

// Checks the text for each result byte. 0 and 6 count as success only as they stand, so 0x80 and
// 0x86 fall to the generic failure text. Bit 7 is ignored when looking up the other texts: 0x84
// gives 0x04's text and 0xA5 gives 0x25's. A code without a text prints "0", then its decimal
// value, then its hex value: 0x23 gives "035/0x23" and 0x80 gives "0128/0x80".
TEST(ResultText, CodesAndTheirTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0x00, "操作成功！"},
      {0x06, "操作成功！"},
      {0x04, "芯片错误：Arm Fault响应!"},
      {0x84, "芯片错误：Arm Fault响应!"},
      {0x07, "芯片错误：Arm Fault响应!"},
      {0x0B, "芯片错误: 无响应!"},
      {0x10, "芯片已被写保护！"},
      {0x13, "芯片已被读保护！"},
      {0x15, "命令执行失败!"},
      {0x20, "数据包错误！"},
      {0x25, "命令不正确或不认识!"},
      {0x2C, "Flash Memory错误！"},
      {0x31, "数据编程校验错误!"},
      {0x34, "芯片校验和不正确！"},
      {0x36, "芯片型号错误或不存在!"},
      {0x38, "芯片型号与厂家不匹配!"},
      {0x40, "命令执行超时!"},
      {0x45, "命令执行错误!"},
      {0x47, "写产品代码数据错误"},
      {0x60, "编程接口错误：无响应!"},
      {0x80, "操作失败！错误代码: 0128/0x80"},  // 0 only counts as success unmasked
      {0x86, "操作失败！错误代码: 0134/0x86"},  // nor does 6
      {0x23, "操作失败！错误代码: 035/0x23"},
      {0x01, "操作失败！错误代码: 01/0x01"},
      // The six codes with texts of their own are taken as they stand.
      {0xA6, "USB设备接收超时！"},
      {0xB2, "ID 检查错误或不匹配!"},
      {0xE0, "USB设备通讯错误！"},
      {0xFA, "Socket Detect Error or Not Connected!"},
      {0xFB, "Socket Life Time is Out of Cycles!"},
      {0xFD, "Socket Is Not Identificated!"},
      {0xA5, "命令不正确或不认识!"},            // 0x25 with bit 7
      {0xA4, "操作失败！错误代码: 0164/0xa4"},  // 0x24 has no text
  };
  // The streamed code turns a failure message into the number of the failing case.
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(ResultText(static_cast<uint8_t>(code)), text) << code;
  }
}

class UnitReport : public OperationFixture {};

// BeginUnitOp counts blocks of 1024 bytes, rounding up: 1 and 1024 give 1 block, 1025 gives 2, and
// 0x10000 gives 64. A block gauge starts at {2, 4} for 0 blocks, at {1, 1} for 1, {2, 2} for 2 and
// {4, 64} for 64. A time gauge uses the reply budget (500) as its maximum and starts at 15.
TEST_F(UnitReport, BeginCountsBlocksAndSetsUpTheGauge) {
  struct Case {
    uint32_t size;
    GaugeMode mode;
    uint16_t blocks;
    Gauge gauge;
  };
  for (const auto& c : {Case{0, GaugeMode::kBlocks, 0, {2, 4, GaugeColour::Blue}},
                        Case{1, GaugeMode::kBlocks, 1, {1, 1, GaugeColour::Blue}},
                        Case{1024, GaugeMode::kBlocks, 1, {1, 1, GaugeColour::Blue}},
                        Case{1025, GaugeMode::kBlocks, 2, {2, 2, GaugeColour::Blue}},
                        Case{0x10000, GaugeMode::kBlocks, 64, {4, 64, GaugeColour::Blue}},
                        Case{0x10000, GaugeMode::kTime, 64, {15, 500, GaugeColour::Blue}}}) {
    SCOPED_TRACE(c.size);
    // Stale values are planted first so the test shows that BeginUnitOp resets the block counter
    // to 0 and turns the gauge blue again.
    units.UnitBlock[4] = 99;
    units.Gauge[4].colour = GaugeColour::Red;
    BeginUnitOp(octx, 500, c.size, c.mode, 4);
    EXPECT_EQ(units.UnitBlockTotal[4], c.blocks);
    EXPECT_EQ(units.UnitBlock[4], 0);
    EXPECT_EQ(units.UnitBusy[4], 1);
    EXPECT_EQ(link->UnitTimeout[4], 500);
    EXPECT_EQ(op.gauges[4], c.gauge);
  }
}

// ReportResult fills the gauge to its block total (0x4000 bytes is 16 blocks). It colours the
// gauge blue only for 0 and 6, returns the unit to idle, clears busy, logs ResultText(code) last
// and records success or failure.
TEST_F(UnitReport, ResultEndsTheOperationInItsColour) {
  for (const auto& [code, colour] :
       {std::pair{uint8_t{0}, GaugeColour::Blue}, std::pair{uint8_t{6}, GaugeColour::Blue},
        std::pair{uint8_t{0x86}, GaugeColour::Red}, std::pair{uint8_t{0x2C}, GaugeColour::Red}}) {
    BeginUnitOp(octx, 500, 0x4000, GaugeMode::kBlocks, 2);
    // A non-idle state is set so that the return to kUnitIdle can be seen.
    link->UnitState[2] = 25;
    ReportResult(octx, code, 2);
    EXPECT_EQ(op.gauges[2], (Gauge{16, 16, colour})) << int{code};
    EXPECT_EQ(link->UnitState[2], kUnitIdle);
    EXPECT_EQ(units.UnitBusy[2], 0);
    EXPECT_EQ(op.unitLog[2].back(), ResultText(code));
    EXPECT_EQ(op.outcomes[2],
              colour == GaugeColour::Blue ? UnitOutcome::kSucceeded : UnitOutcome::kFailed);
  }
}

// BeginUnitOp marks the outcome as kRunning, and FinishUnitOp writes the final outcome both to the
// operator and to units.Outcome.
TEST_F(UnitReport, AnOperationIsRunningUntilItEndsWithItsOutcome) {
  for (const UnitOutcome end : {UnitOutcome::kSucceeded, UnitOutcome::kFailed,
                                UnitOutcome::kTimedOut, UnitOutcome::kHungUp}) {
    BeginUnitOp(octx, 500, 0x1000, GaugeMode::kTime, 4);
    EXPECT_EQ(op.outcomes[4], UnitOutcome::kRunning);
    FinishUnitOp(octx, end, 4);
    EXPECT_EQ(op.outcomes[4], end);
    EXPECT_EQ(units.Outcome[4], end);
    EXPECT_FALSE(units.UnitBusy[4]);
    // Only a success leaves the bar blue.
    EXPECT_EQ(op.gauges[4].colour,
              end == UnitOutcome::kSucceeded ? GaugeColour::Blue : GaugeColour::Red);
  }
}

// Puts an 8-byte report into the unit's record as the decoder would.
void PutReport(UnitLink& link, int unit, std::vector<uint8_t> bytes) {
  // The report must fit in the unit's CmdRecord, and only its first bytes are overwritten.
  std::copy(bytes.begin(), bytes.end(), link.CmdRecord[unit].begin());
}

// Each report's eight bytes sum to zero modulo 256: FD+40+00+00+00+10+00+B3 = 0x200. A report that
// does not balance is ignored. Byte 1 is the step, and the gauge shows byte 3 plus 2 out of byte 5
// (16). A repeat of the same step moves the gauge without logging again. Step 0xF0 ends the
// operation with byte 2 as its error code.
TEST_F(UnitReport, StatusReportsMoveTheGaugeAndLogEachStepOnce) {
  PutReport(*link, 1, {0xFD, 0x40, 0x00, 0x00, 0x00, 0x10, 0x00, 0xB3});
  HandleStatusReport(octx, 10, 1);
  EXPECT_EQ(op.gauges[1], (Gauge{2, 16, GaugeColour::Blue}));
  EXPECT_EQ(op.unitLog[1], std::vector<std::string>{"Do Main Flash Programming...."});

  PutReport(*link, 1, {0xFD, 0x40, 0x00, 0x05, 0x00, 0x10, 0x00, 0xAE});
  HandleStatusReport(octx, 10, 1);
  EXPECT_EQ(op.gauges[1], (Gauge{7, 16, GaugeColour::Blue}));
  EXPECT_EQ(op.unitLog[1].size(), 1u);

  PutReport(*link, 1, {0xFD, 0x40, 0x00, 0x06, 0x00, 0x10, 0x00, 0xAE});  // does not balance
  HandleStatusReport(octx, 10, 1);
  EXPECT_EQ(op.gauges[1].progress, 7);

  PutReport(*link, 1, {0xFD, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA3});  // unknown step
  HandleStatusReport(octx, 10, 1);
  EXPECT_EQ(op.unitLog[1].size(), 1u);

  // 0xFD+0xF0+0x31+0xE2 = 0x300, so this report balances. A non-zero error in it fills the gauge
  // red, counts one NG and logs the totals last.
  PutReport(*link, 1, {0xFD, 0xF0, 0x31, 0x00, 0x00, 0x00, 0x00, 0xE2});
  HandleStatusReport(octx, 10, 1);
  EXPECT_EQ(op.gauges[1], (Gauge{16, 16, GaugeColour::Red}));
  EXPECT_EQ(op.unitLog[1].back(), "OK=0, NG=1.");
  EXPECT_EQ(op.unitLog[1][1], "Progrmming Completed : Failed : Error=0x31!");
  EXPECT_EQ(units.TotalNgCount, 1);
  EXPECT_EQ(units.UnitBusy[1], 0);
  EXPECT_EQ(link->UnitState[1], kUnitIdle);
}

// Each tick moves an auto time gauge forward by 1, held at its maximum, and uses up one tick of
// every busy unit's budget. A budget of 300 runs out on the 300th tick, which ends the unit as
// timed out, red and idle.
TEST_F(UnitReport, SupervisionAdvancesAutoGaugesAndTimesOutAtTheEndOfTheBudget) {
  // Gauges move on their own only for units with UnitGaugeAuto set and in a non-idle state.
  link->UnitState[0] = 16;
  units.UnitGaugeAuto[0] = 1;
  BeginUnitOp(octx, 500, 0x1000, GaugeMode::kTime, 0);  // gauge 15 of 500
  link->UnitState[3] = 25;
  BeginUnitOp(octx, 300, 0x10000, GaugeMode::kBlocks, 3);  // gauge 4 of 64

  for (int tick = 1; tick < 300; ++tick) SuperviseUnits(octx);
  EXPECT_EQ(op.gauges[0].progress, 15 + 299);
  EXPECT_EQ(op.gauges[3].progress, 4);  // a block gauge does not move by itself
  EXPECT_TRUE(units.UnitBusy[3]);

  SuperviseUnits(octx);  // tick 300: unit 3's budget is spent
  EXPECT_FALSE(units.UnitBusy[3]);
  EXPECT_EQ(op.outcomes[3], UnitOutcome::kTimedOut);
  EXPECT_EQ(op.unitLog[3], std::vector<std::string>{"命令执行操作超时！"});
  EXPECT_EQ(op.gauges[3].colour, GaugeColour::Red);
  EXPECT_EQ(link->UnitState[3], kUnitIdle);

  for (int tick = 301; tick < 500; ++tick) SuperviseUnits(octx);
  EXPECT_EQ(op.gauges[0].progress, 500);  // held at the maximum
  EXPECT_TRUE(units.UnitBusy[0]);
  SuperviseUnits(octx);
  EXPECT_FALSE(units.UnitBusy[0]);
  EXPECT_EQ(op.unitLog[0], std::vector<std::string>{"命令执行操作超时！"});

  // Once both units are idle, further ticks neither log nor time out again.
  for (int tick = 0; tick < 1000; ++tick) SuperviseUnits(octx);  // idle units are left alone
  EXPECT_EQ(op.unitLog[0].size(), 1u);
}

// While any unit has UnitAsking set, no unit's budget goes down, so unit 5 still holds 100 after
// 1000 ticks. Once the flag is cleared, 100 ticks time out both units.
TEST_F(UnitReport, WhileAnyUnitAsksNoUnitsBudgetRunsDown) {
  BeginUnitOp(octx, 100, 0x1000, GaugeMode::kBlocks, 0);
  BeginUnitOp(octx, 100, 0x1000, GaugeMode::kBlocks, 5);
  units.UnitAsking[0] = 1;
  for (int tick = 0; tick < 1000; ++tick) SuperviseUnits(octx);
  EXPECT_TRUE(units.UnitBusy[5]);
  EXPECT_EQ(link->UnitTimeout[5], 100);
  units.UnitAsking[0] = 0;
  for (int tick = 0; tick < 100; ++tick) SuperviseUnits(octx);
  EXPECT_EQ(op.outcomes[5], UnitOutcome::kTimedOut);
  EXPECT_EQ(op.outcomes[0], UnitOutcome::kTimedOut);
}

// A second DownloadDone from the same unit does not raise DownloadDoneCount. The run is complete
// only once the count reaches FoundCount and the unit still running has also finished.
TEST_F(UnitReport, AUnitThatDownloadsTwiceCountsOnce) {
  units.DownloadOnly = true;
  units.FoundCount = 2;
  for (int k = 0; k < 2; ++k) {
    BeginUnitOp(octx, 500, 0x1000, GaugeMode::kBlocks, 0);
    DownloadDone(octx, 0);
  }
  EXPECT_EQ(units.DownloadDoneCount, 1);
  EXPECT_FALSE(DownloadOnlyRunComplete(units));
  // The second unit's download has ended, a third's still runs: the run is not over.
  BeginUnitOp(octx, 500, 0x1000, GaugeMode::kBlocks, 1);
  DownloadDone(octx, 1);
  BeginUnitOp(octx, 500, 0x1000, GaugeMode::kBlocks, 2);
  EXPECT_EQ(units.DownloadDoneCount, 2);
  EXPECT_FALSE(DownloadOnlyRunComplete(units));
  FinishUnitOp(octx, UnitOutcome::kSucceeded, 2);
  EXPECT_TRUE(DownloadOnlyRunComplete(units));
}

// A run is complete only when DownloadOnly is set, FoundCount is not zero and every found unit has
// finished its download. With 0 found units it is never complete, and it is never complete outside
// a download-only run.
TEST(DownloadOnlyRun, CompleteWhenEveryFoundUnitHasTheJob) {
  OperationState u;
  u.DownloadOnly = true;
  u.FoundCount = 3;
  for (const auto& [done, complete] :
       {std::pair{0, false}, std::pair{2, false}, std::pair{3, true}}) {
    u.DownloadDoneCount = static_cast<uint8_t>(done);
    EXPECT_EQ(DownloadOnlyRunComplete(u), complete) << done;
  }
  u.FoundCount = 0;
  u.DownloadDoneCount = 0;
  EXPECT_FALSE(DownloadOnlyRunComplete(u));
  u.DownloadOnly = false;
  u.FoundCount = u.DownloadDoneCount = 3;
  EXPECT_FALSE(DownloadOnlyRunComplete(u));
}

}  // namespace
}  // namespace tarvek::testing
