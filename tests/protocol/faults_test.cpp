// Faults injected into one unit of the station while every unit runs the same operation: the
// faulty unit's operation must end with the specified text (and a red gauge), and every other unit
// must finish its operation correctly.

#include <gtest/gtest.h>

#include "link/commands.h"
#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

using sim::Fault;

// Which host operation a case starts on every unit; it decides the starter, the auto-sequence
// value passed and what the healthy units must end up holding.
enum class Operation { kAutoProgram, kDownload };

// One injected fault plus the faulty unit's expected log; the expected gauge colour is not stored
// but derived from the log's last line in the test.
struct FaultCase {
  const char* name;
  Operation operation;
  Fault fault;
  Lines log;  // of the faulty unit, complete
};

// The faulty unit's log up to the point where Main Flash programming has begun; a fault on a
// program block appends exactly one final line to it through With.
const Lines kAutoUntilProgram = {"开始自动编程，执行芯片查空......", "芯片为空！",
                                 "开始Main Flash编程......"};
// The faulty unit's log up to the start of the verify, the prefix for faults on read blocks.
const Lines kAutoUntilVerify = {"开始自动编程，执行芯片查空......", "芯片为空！",
                                "开始Main Flash编程......", "Main Flash编程操作成功！",
                                "开始Main Flash数据校验......"};
// Full log of a successful auto program; its last line also marks the cases whose faulty unit is
// expected to end with a blue gauge.
const Lines kAutoGood = {"开始自动编程，执行芯片查空......",
                         "芯片为空！",
                         "开始Main Flash编程......",
                         "Main Flash编程操作成功！",
                         "开始Main Flash数据校验......",
                         "Flash数据校验成功！",
                         "编程操作成功！"};
// Full log every healthy unit must show in a download case.
const Lines kDownloadGood = {"开始下载芯片数据......", "开始下载Main Flash数据......",
                             "数据下载成功！"};

// Takes the prefix by value, so the shared constant is left untouched and each case gets its own
// copy plus one closing line.
Lines With(Lines lines, const std::string& last) {
  lines.push_back(last);
  return lines;
}

// Builds a trigger for one command with one parameter; for the block commands the param is the
// block number, and with the 0x5000 image loaded below the blocks are 0, 4, 8, 12 and 16.
sim::FaultTrigger On(uint8_t command, uint16_t param) {
  return sim::FaultTrigger{.command = command, .param = param};
}

// Built once on first call and shared by both instantiations; the two delay and garbage cases that
// expect kAutoGood show faults the unit must survive, so their faulty unit ends blue.
const std::vector<FaultCase>& Cases() {
  static const std::vector<FaultCase> cases = {
      {"error code at the blank check",
       Operation::kAutoProgram,
       Fault::ErrorCode(On(kCmdOperation, kOpBlankCheck), 0x0B),
       {"开始自动编程，执行芯片查空......", "芯片错误: 无响应!"}},
      {"error code at program block 8", Operation::kAutoProgram,
       Fault::ErrorCode(On(kCmdProgFlash, 8), 0x2C), With(kAutoUntilProgram, "Flash Memory错误！")},
      {"error code with bit 7 at verify block 4", Operation::kAutoProgram,
       Fault::ErrorCode(On(kCmdReadFlash, 4), 0x84),
       With(kAutoUntilVerify, "芯片错误：Arm Fault响应!")},
      {"success code instead of the data of a verify block", Operation::kAutoProgram,
       Fault::ErrorCode(On(kCmdReadFlash, 8), 0x00), With(kAutoUntilVerify, "数据包错误！")},
      {"wrong check word at program block 4", Operation::kAutoProgram,
       Fault::BadCheckWord(On(kCmdProgFlash, 4)),
       With(kAutoUntilProgram, "操作失败！错误代码: 035/0x23")},
      {"wrong check word on verify data", Operation::kAutoProgram,
       Fault::BadCheckWord(On(kCmdReadFlash, 12)),
       With(kAutoUntilVerify, "操作失败！错误代码: 035/0x23")},
      {"dropped reply", Operation::kAutoProgram, Fault::DropReply(On(kCmdProgFlash, 12)),
       With(kAutoUntilProgram, "命令执行操作超时！")},
      {"reply delayed within the budget", Operation::kAutoProgram,
       Fault::DelayReply(On(kCmdProgFlash, 4), 300), kAutoGood},
      {"reply delayed past the budget", Operation::kAutoProgram,
       Fault::DelayReply(On(kCmdReadFlash, 0), 1500), With(kAutoUntilVerify, "命令执行操作超时！")},
      {"garbage before the reply", Operation::kAutoProgram,
       Fault::GarbageBefore(On(kCmdProgFlash, 0), {0x12, 0xFF, 0xDB, 0x41, 0xDB}), kAutoGood},
      {"bad escape inside the reply", Operation::kAutoProgram,
       Fault::GarbageInside(On(kCmdProgFlash, 8), {0xDB, 0x41}, 3),
       With(kAutoUntilProgram, "数据包错误！")},
      {"extra byte inside the reply", Operation::kAutoProgram,
       Fault::GarbageInside(On(kCmdReadFlash, 4), {0x55}, 100),
       With(kAutoUntilVerify, "操作失败！错误代码: 035/0x23")},
      {"END inside the reply", Operation::kAutoProgram,
       Fault::GarbageInside(On(kCmdProgFlash, 4), {0xC0}, 5),
       With(kAutoUntilProgram, "数据包错误！")},
      {"unit vanishes", Operation::kAutoProgram, Fault::Vanish(On(kCmdProgFlash, 8)),
       With(kAutoUntilProgram, "命令执行操作超时！")},
      {"error code at the job header",
       Operation::kDownload,
       Fault::ErrorCode({.command = kCmdJobHeader}, 0x45),
       {"开始下载芯片数据......", "命令执行错误!"}},
      {"error code at the driver",
       Operation::kDownload,
       Fault::ErrorCode({.command = kCmdDriver}, 0x15),
       {"开始下载芯片数据......", "命令执行失败!"}},
      {"high error code at a flash block",
       Operation::kDownload,
       Fault::ErrorCode(On(kCmdFlashBlock, 4), 0xE0),
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "USB设备通讯错误！"}},
      {"dropped download reply",
       Operation::kDownload,
       Fault::DropReply(On(kCmdFlashBlock, 8)),
       {"开始下载芯片数据......", "开始下载Main Flash数据......", "命令执行操作超时！"}},
  };
  return cases;
}

class Faults : public StationTest {};

TEST_P(Faults, EndOnlyTheFaultyUnitsOperation) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh station for each case, so a fault or log of one case cannot reach the next.
    SimulatedStation s(Units(), op);
    // Reset after the station is built, so what it logged while being set up is not compared.
    op = RecordingOperator{};
    s.LoadFlashPattern(0x5000);
    // With one unit this is unit 0 and the loop over the others below does nothing; with ten it is
    // unit 5, with healthy units on both sides.
    const int faulty = Units() / 2;
    s.Unit(faulty).Faults().Add(c.fault);
    const bool download = c.operation == Operation::kDownload;

    // An auto program is started with auto-sequence value 1, a download with none.
    StartOnIdleUnits(s.Context(), download ? std::nullopt : std::optional<uint8_t>(1),
                     [&s, download](int u) {
                       if (download) {
                         StartDownload(s.Context(), u);
                       } else {
                         StartAutoProgram(s.Context(), u);
                       }
                     });
    s.RunUntilIdle();
    // Whatever still arrives late must not change anything.
    for (int t = 0; t < 2000; ++t) s.Tick();

    // Every case whose log does not end with the auto-program success line, each download case
    // included, expects red.
    const GaugeColour colour =
        c.log.back() == kAutoGood.back() ? GaugeColour::Blue : GaugeColour::Red;
    EXPECT_EQ(op.unitLog[faulty], c.log);
    ExpectUnitEnded(s, op, faulty, colour);
    // Every download case makes the faulty unit fail, so one fewer download completes; with one
    // unit that is 0, and auto program counts none.
    EXPECT_EQ(s.units.DownloadDoneCount, download ? Units() - 1 : 0);
    const auto image = s.FlashProgramRange();
    for (int u = 0; u < Units(); ++u) {
      if (u == faulty) continue;
      SCOPED_TRACE(u);
      EXPECT_EQ(op.unitLog[u], download ? kDownloadGood : kAutoGood);
      ExpectUnitEnded(s, op, u, GaugeColour::Blue);
      const auto data = download ? s.Unit(u).Job().FlashData() : s.Unit(u).Chip().MainFlash();
      // The stored data may be longer than the image, so only its image-length prefix is compared;
      // a failing ASSERT returns from the whole test and skips the remaining cases.
      ASSERT_GE(data.size(), image.size());
      EXPECT_TRUE(std::equal(image.begin(), image.end(), data.begin()));
    }
  }
}

// A step whose reply never comes ends after its own number of 10 ms ticks: a mass erase 2,000
// (20 s), the other steps 500. A tick fewer leaves the unit waiting; the others are not held.
TEST_P(Faults, AStepWithoutAReplyEndsAfterItsOwnNumberOfTicks) {
  // The operation code the faulty unit ignores, the tick count after which it must time out, its
  // starter and its complete log.
  struct Case {
    const char* name;
    uint8_t operation;
    int ticks;
    std::function<void(const OperationContext&, int)> start;
    Lines log;
  };
  const Case cases[] = {
      {"erase",
       kOpErase,
       2000,
       [](const OperationContext& ctx, int u) { StartErase(ctx, "执行芯片擦除......", u); },
       {"执行芯片擦除......", "命令执行操作超时！"}},
      {"blank check",
       kOpBlankCheck,
       500,
       StartBlankCheck,
       {"开始芯片查空......", "命令执行操作超时！"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedStation s(Units(), op);
    op = RecordingOperator{};
    const int faulty = Units() / 2;
    // Ignore on the operation command leaves the faulty unit without any reply, so only the
    // supervision can end it.
    s.Unit(faulty).Faults().Add(Fault::Ignore(On(kCmdOperation, c.operation)));
    StartOnIdleUnits(s.Context(), 0, [&](int u) { c.start(s.Context(), u); });
    // Pump delivers the start commands; the loop then runs ticks-1 ticks, e.g. 499 for the blank
    // check, after which the faulty unit must still be busy with only its start line logged.
    s.Pump();
    for (int t = 1; t < c.ticks; ++t) s.Tick();
    EXPECT_TRUE(s.units.UnitBusy[faulty]);
    EXPECT_EQ(op.unitLog[faulty].size(), 1u);
    // The final tick, the 500th for the blank check or the 2000th for the erase, must end it.
    s.Tick();
    EXPECT_FALSE(s.units.UnitBusy[faulty]);
    EXPECT_EQ(op.unitLog[faulty], c.log);
    ExpectUnitEnded(s, op, faulty, GaugeColour::Red);
    // Every unit is idle here, so the healthy units finished without waiting for the faulty one.
    for (int u = 0; u < Units(); ++u) EXPECT_FALSE(s.units.UnitBusy[u]) << u;
  }
}

// Runs every test with 1 and with 10 units; UnitCountName turns these into the suffixes 1Unit and
// 10Units.
INSTANTIATE_TEST_SUITE_P(Units, Faults, ::testing::Values(1, 10), UnitCountName);

}  // namespace
}  // namespace tarvek::testing
