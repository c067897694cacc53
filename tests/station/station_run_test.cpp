// The station's rules for a run, against the simulator executable's units at line rate on real
// pseudo-terminals: what the operator may press while units run, what a vanished, chattering or
// questioned unit ends with, and what a job change does to the units' serial-number patches.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "station/project_job.h"
#include "station/station.h"
#include "tests/station/station_on_sims.h"

namespace tarvek::testing {
namespace {

using Args = std::vector<std::string>;
using sim::testing::SimProcess;

constexpr uint32_t kJobSize = 16384;
constexpr const char* kSucceeded = "编程操作成功！";
constexpr const char* kTimedOut = "命令执行操作超时！";

int MessagesEqualTo(const RecordingOperator& op, const std::string& text) {
  return static_cast<int>(std::count(op.messages.begin(), op.messages.end(), text));
}

// ---- commands pressed while Auto Program runs

// A moment of the run, seen from the first unit (the third is slowed down in its verify, so it is
// still running when the first two end).
struct Moment {
  const char* name;
  const char* firstUnitLine;
};

constexpr Moment kMoments[] = {
    {"program", "开始Main Flash编程......"},
    {"verify", "开始Main Flash数据校验......"},
    {"first-ended", kSucceeded},
};

// When an action is refused, with the message that says why.
enum class Refused { kWhileAnyRuns, kWhileFirstRuns, kNever };

struct Action {
  const char* name;
  Refused refused;
  // Starts nothing on running units, and may be pressed only while every unit still runs (it
  // would start a new operation of its own on a unit that ended).
  bool onlyWhileAllRun;
  std::function<void(StationOnSims&)> press;
};

const std::vector<Action>& Actions() {
  static const std::vector<Action> actions{
      {"find", Refused::kWhileAnyRuns, false, [](StationOnSims& s) { s.Get().FindDevices(); }},
      {"offline", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) { s.Get().StartOfflineProgrm1Click(); }},
      {"upgrade", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) { s.Get().DoFirmwareUpgrade1Click(); }},
      {"load", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) {
         s.Get().LoadObjectFile(
             s.Dir().Write("other.hex", PatternHexFile(StationOnSims::kFlashStart, kJobSize, 9)));
       }},
      {"load-more", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) {
         s.Get().LoadMoreObjectFile(s.Dir().Write(
             "more.hex", PatternHexFile(StationOnSims::kFlashStart + 0x8000, 256, 5)));
       }},
      {"project", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) { LoadProjectFile(s.Get(), s.Dir().File("other.pkv")); }},
      {"chip", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) { s.Get().SelectChipByName("XMC1100-T016F0064"); }},
      {"read-main", Refused::kWhileAnyRuns, false,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::ReadMain); }},
      {"chip-info", Refused::kWhileFirstRuns, false,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::ReadChipInfo); }},
      {"auto-again", Refused::kNever, false,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::AutoProgram); }},
      {"blank-check", Refused::kNever, true,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::BlankCheck); }},
      {"verify", Refused::kNever, true,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::Verify); }},
      {"erase", Refused::kNever, true,
       [](StationOnSims& s) { s.Get().RunCommand(UnitCommand::Erase); }},
  };
  return actions;
}

struct Case {
  size_t action;
  size_t moment;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (size_t a = 0; a < Actions().size(); ++a) {
    for (size_t m = 0; m < std::size(kMoments); ++m) {
      const bool allRun = std::string(kMoments[m].firstUnitLine) != kSucceeded;
      if (Actions()[a].onlyWhileAllRun && !allRun) continue;
      cases.push_back({a, m});
    }
  }
  return cases;
}

class PressedDuringAutoProgram : public ::testing::TestWithParam<Case> {};

TEST_P(PressedDuringAutoProgram, EveryUnitStillEndsWithTheJobItStartedWith) {
  const Action& action = Actions()[GetParam().action];
  const Moment& moment = kMoments[GetParam().moment];
  StationOnSims s(
      {"--units", "3", "--line-rate", "--fault", "3:delay:cmd=read-flash,every,ms=150"});
  ASSERT_TRUE(s.Search());
  // A second job for the loads to offer, saved as a project first.
  s.LoadJob(kJobSize, 9);
  ASSERT_TRUE(SaveProjectFile(s.Get(), s.Dir().File("other.pkv")));
  s.LoadJob(kJobSize, 1);
  ASSERT_EQ(s.Get().JobProblems(), 0);
  const std::vector<uint8_t> job = s.ExpectedChip();

  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilUnitLine(0, moment.firstUnitLine));
  ASSERT_TRUE(s.Get().Running(2)) << "the run ended before the action";
  s.op.messages.clear();
  const bool refused = action.refused == Refused::kWhileAnyRuns ||
                       (action.refused == Refused::kWhileFirstRuns && s.Get().Running(0));
  action.press(s);
  ASSERT_TRUE(s.RunUntilIdle());

  EXPECT_EQ(MessagesEqualTo(s.op, kRefusedWhileRunning), refused ? 1 : 0);
  for (int unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(StrPrintf("unit %d", unit + 1));
    EXPECT_GE(s.CountUnitLines(unit, kSucceeded), 1);
    EXPECT_EQ(s.CountUnitLines(unit, kSucceeded),
              s.CountUnitLines(unit, "开始自动编程，执行芯片查空......"));
    EXPECT_EQ(s.CountUnitLines(unit, kTimedOut), 0);
    EXPECT_EQ(s.op.outcomes[unit], UnitOutcome::kSucceeded);
    EXPECT_EQ(s.ChipLine(unit), s.DigestLine(unit, job));
  }
  // A refused job change left the job as it was.
  if (refused) {
    EXPECT_EQ(s.ExpectedChip(), job);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PressedDuringAutoProgram, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = std::string(Actions()[param.param.action].name) +
                                              "_at_" + kMoments[param.param.moment].name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// ---- units that vanish, chatter or wait

TEST(StationRun, AUnitThatHangsUpWhileIdleIsLoggedMarkedAndNamedByTheNextRun) {
  StationOnSims s({"--units", "2"});
  auto lone = std::make_unique<SimProcess>(Args{"--units", "1"});
  const std::string lonePort = lone->DevicePaths()[0];
  s.ListPorts({s.Sim().DevicePaths()[0], lonePort, s.Sim().DevicePaths()[1]});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize);
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  for (int unit = 0; unit < 3; ++unit) EXPECT_EQ(s.op.outcomes[unit], UnitOutcome::kSucceeded);

  lone->WaitForExit(SIGKILL);
  ASSERT_TRUE(s.RunUntil([&] { return s.Get().HungUp(1); }));
  EXPECT_EQ(s.CountUnitLines(1, StrPrintf("串口%s已断开！", lonePort.c_str())), 1);
  EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kHungUp);
  EXPECT_EQ(s.op.gauges[1].colour, GaugeColour::Red);

  // The next run names the socket it cannot reach, and its bar does not keep the old success.
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  EXPECT_EQ(s.CountUnitLines(1, StrPrintf("设备未连接！(%s)", lonePort.c_str())), 1);
  EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kNotConnected);
  EXPECT_EQ(s.op.gauges[1].progress, 0);
  ASSERT_TRUE(s.RunUntilIdle());
  EXPECT_EQ(s.CountUnitLines(0, kSucceeded), 2);
  EXPECT_EQ(s.CountUnitLines(2, kSucceeded), 2);
  EXPECT_EQ(s.CountUnitLines(1, kSucceeded), 1);
}

TEST(StationRun, AUnitThatTalksWithoutAnsweringEndsAtTheOperationBound) {
  // Unit 2 stops answering at its second program block, but reports a good chip every 100 ms,
  // which reloads its reply budget each time.
  StationOnSims s(
      {"--units", "2", "--line-rate", "--fault", "2:chatter:cmd=prog-flash,nth=2,ms=100"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize);
  s.Get().SetOperationBound(std::chrono::milliseconds(3000));
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  EXPECT_EQ(s.op.outcomes[0], UnitOutcome::kSucceeded);
  EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kTimedOut);
  EXPECT_EQ(s.CountUnitLines(1, kTimedOut), 1);
  EXPECT_GE(s.CountUnitLines(1, "OK=1, NG=0."), 1) << "the unit did not chatter";
}

TEST(StationRun, UnitsThatFindAMismatchTogetherAreEachAskedAndEndWithTheirVerifyError) {
  StationOnSims s({"--units", "3", "--line-rate"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize, 1);
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  // Another job: every chip now differs from the image.
  s.LoadJob(kJobSize, 2);
  // The operator takes longer over the first question than any unit's reply budget.
  int asked = 0;
  s.op.whileAsked = [&] {
    if (++asked == 1) s.RunTicks(600);
  };
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::Verify));
  ASSERT_TRUE(s.RunUntilIdle());
  EXPECT_EQ(asked, 3);
  for (int unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(StrPrintf("unit %d", unit + 1));
    EXPECT_EQ(s.CountUnitLines(unit, "数据编程校验错误!"), 1);
    EXPECT_EQ(s.CountUnitLines(unit, kTimedOut), 0);
    EXPECT_EQ(s.op.outcomes[unit], UnitOutcome::kFailed);
  }
}

// ---- serial-number patches and job changes

TEST(StationRun, AfterANumberedRunAJobChangeMakesVerifyCompareWithTheLoadedJob) {
  StationOnSims s({"--units", "2", "--line-rate"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize, 1);
  ASSERT_TRUE(SaveProjectFile(s.Get(), s.Dir().File("same.pkv")));
  JobControls& controls = s.State().controls;
  const auto numberedRun = [&] {
    controls.serialNumbers = controls.pcSerialNumbers = true;
    controls.snValueText = "0x11223340";
    controls.snAddrText = "0x10001FF0";
    // The ledger holds the numbers of the earlier runs of this job: go on past them.
    s.op.serialAnswers = {true};
    ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
    ASSERT_TRUE(s.RunUntilIdle());
    ASSERT_EQ(s.op.outcomes[0], UnitOutcome::kSucceeded);
    ASSERT_EQ(s.op.outcomes[1], UnitOutcome::kSucceeded);
  };
  const auto verify = [&] {
    EXPECT_TRUE(s.Get().RunCommand(UnitCommand::Verify));
    EXPECT_TRUE(s.RunUntilIdle());
  };

  // The job unchanged: each chip holds its own number, and Verify compares it with that number.
  numberedRun();
  verify();
  EXPECT_EQ(s.op.outcomes[0], UnitOutcome::kSucceeded);
  EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kSucceeded);

  // Every kind of job change, even to the same bytes, drops the patches: Verify then compares
  // the numbered chips with the job as loaded, and fails.
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"numbering off", [&] { controls.pcSerialNumbers = false; }},
      {"another number", [&] { controls.snValueText = "0x00000001"; }},
      {"the file again", [&] { s.LoadJob(kJobSize, 1); }},
      {"the chip again", [&] { s.Get().SelectChipByName(StationOnSims::kChip); }},
      {"the project again", [&] { LoadProjectFile(s.Get(), s.Dir().File("same.pkv")); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    numberedRun();
    change();
    verify();
    EXPECT_EQ(s.op.outcomes[0], UnitOutcome::kFailed);
    EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kFailed);
  }
}

// ---- the verify by the chip's checksums

// The station's setting decides the verify of the units a command starts; a unit keeps the verify
// it started with when the setting changes while it runs, and the next run takes the new one.
TEST(StationRun, TheVerifyChosenWhenAUnitStartsHoldsForItsWholeRun) {
  StationOnSims s({"--units", "2", "--line-rate"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize);
  const std::vector<uint8_t> job = s.ExpectedChip();
  s.Get().SetVerifyByChecksum(true);
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilUnitLine(0, "开始Main Flash编程......"));
  s.Get().SetVerifyByChecksum(false);
  ASSERT_TRUE(s.RunUntilIdle());
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(s.CountUnitLines(unit, "芯片校验和校验成功！"), 1);
    EXPECT_EQ(s.CountUnitLines(unit, "开始Main Flash数据校验......"), 0);
    EXPECT_EQ(s.CountUnitLines(unit, kSucceeded), 1);
    EXPECT_EQ(s.op.outcomes[unit], UnitOutcome::kSucceeded);
    EXPECT_EQ(s.ChipLine(unit), s.DigestLine(unit, job));
  }

  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  for (int unit = 0; unit < 2; ++unit) {
    EXPECT_EQ(s.CountUnitLines(unit, "芯片校验和校验成功！"), 1);
    EXPECT_EQ(s.CountUnitLines(unit, "Flash数据校验成功！"), 1);
    EXPECT_EQ(s.CountUnitLines(unit, kSucceeded), 2);
  }
}

}  // namespace
}  // namespace tarvek::testing
