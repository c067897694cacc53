// The records of a line's runs against simulated units: one typed record per unit and operation,
// whatever the unit did, and the serial-number ledger across restarts and off-line downloads.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "station/record_store.h"
#include "station/record_text.h"
#include "tests/station/station_on_sims.h"

namespace tarvek::testing {
namespace {

using sim::testing::SimProcess;
using Args = std::vector<std::string>;

// 16 KB of pattern data per job.
constexpr uint32_t kJobSize = 16384;

// Keeps every record delivered to it, in arrival order.
class CollectedRecords : public UnitRecordSink {
 public:
  void Record(const UnitRecord& record) override { records.push_back(record); }
  // Returns the first record for the unit, or nullptr if none arrived.
  const UnitRecord* Of(int unit) const {
    for (const UnitRecord& r : records) {
      if (r.unit == unit) return &r;
    }
    return nullptr;
  }
  std::vector<UnitRecord> records;
};

// On-line numbering of the loaded job from `first`, one number a unit.
void NumberOnLine(StationOnSims& s, const std::string& first) {
  // Serial numbers are patched at 0x10001100 and step by 1, so units get first, first+1, and so
  // on.
  JobControls& c = s.State().controls;
  c.serialNumbers = true;
  c.pcSerialNumbers = true;
  c.snAddrText = "0x10001100";
  c.snStepText = "1";
  c.snValueText = first;
}

std::vector<std::optional<uint32_t>> Serials(const std::vector<UnitRecord>& records) {
  std::vector<std::optional<uint32_t>> serials;
  for (const UnitRecord& r : records) serials.push_back(r.serial);
  // Sorting removes the dependence on arrival order; an empty optional sorts before any value, so
  // an unnumbered unit comes first.
  std::sort(serials.begin(), serials.end());
  return serials;
}

TEST(StationRecords, EveryUnitOfARunEndsInOneRecordOfItsKind) {
  // Unit 1 succeeds, unit 2 is refused its programming, unit 3 never answers it, the unit on a
  // fourth port hangs up while it runs, and the fifth port does not exist.
  StationOnSims s({"--units", "3", "--fault", "2:error-code:cmd=prog-flash,code=0x2C", "--fault",
                   "3:ignore:cmd=prog-flash"});
  // A separate simulator process, so killing it drops only the fourth port.
  auto lone =
      std::make_unique<SimProcess>(Args{"--units", "1", "--fault", "1:ignore:cmd=prog-flash"});
  const std::string lonePort = lone->DevicePaths()[0];
  // A path inside the temporary folder that is never created, so that unit cannot connect.
  const std::string gone = s.Dir().File("ttyGONE");
  const auto& ports = s.Sim().DevicePaths();
  s.ListPorts({ports[0], ports[1], ports[2], lonePort, gone});
  CollectedRecords collected;
  s.Get().AddRecordSink(collected);
  ASSERT_TRUE(s.Get().OpenRecords());
  s.Get().StartStartupTimer();
  ASSERT_TRUE(s.RunUntil([&] { return s.Get().StartupSearchSettled(30); }));
  s.LoadJob(kJobSize);
  NumberOnLine(s, "0x11223340");
  // Drops records left from the search and the load, so only the run's records are counted.
  collected.records.clear();

  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  // Waits until the lone unit (index 3) runs before killing its process, so it hangs up
  // mid-operation.
  ASSERT_TRUE(s.RunUntil([&] { return s.Get().Running(3); }));
  lone->WaitForExit(SIGKILL);
  ASSERT_TRUE(s.RunUntil([&] { return collected.records.size() == 5; }));

  // Unit 2's text is read back from its log rather than fixed here.
  const struct {
    UnitOutcome result;
    std::string text;
  } expected[] = {
      {UnitOutcome::kSucceeded, "编程操作成功！"},
      {UnitOutcome::kFailed, s.op.unitLog[1].back()},
      {UnitOutcome::kTimedOut, "命令执行操作超时！"},
      {UnitOutcome::kHungUp, StrPrintf("串口%s已断开！", lonePort.c_str())},
      {UnitOutcome::kNotConnected, StrPrintf("设备未连接！(%s)", gone.c_str())},
  };
  const uint64_t digest = s.Get().CurrentJob().digest;
  for (int unit = 0; unit < 5; ++unit) {
    SCOPED_TRACE(unit + 1);
    const UnitRecord* r = collected.Of(unit);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->result, expected[unit].result);
    EXPECT_EQ(r->text, expected[unit].text);
    EXPECT_EQ(r->text, s.op.unitLog[unit].back()) << "the record's text is the unit's last line";
    EXPECT_EQ(r->operation, "auto");
    // Indexes 0–2 are the main simulator's ports, 3 is the lone process and 4 is the missing path.
    EXPECT_EQ(r->port, unit < 3 ? ports[unit] : unit == 3 ? lonePort : gone);
    // Only the unit that never connected lacks an identity.
    EXPECT_EQ(r->unitIdentity.empty(), unit == 4);
    EXPECT_EQ(r->job.name, "job1.hex");
    EXPECT_EQ(r->job.digest, digest);
    EXPECT_EQ(r->chip, StationOnSims::kChip);
    EXPECT_LE(r->timeStart, r->timeEnd);
    EXPECT_EQ(ParseIsoTime(r->timeEnd), r->timeEndEpoch);
    // Four started units get 0x11223340 to 0x11223343; the unconnected unit gets none.
    EXPECT_EQ(r->serial.has_value(), unit != 4) << "every started unit was given a number";
  }
  EXPECT_EQ(Serials(collected.records),
            (std::vector<std::optional<uint32_t>>{std::nullopt, 0x11223340, 0x11223341, 0x11223342,
                                                  0x11223343}));
  EXPECT_EQ(collected.records.size(), 5u) << "one record a unit";
  EXPECT_NE(s.op.unitLog[1].back(), "编程操作成功！");

  // The station folder's database holds the same records.
  const auto store = OpenRecordStore(RecordsLocation(s.Dir().path().string(), ""));
  // A store opened separately on the station folder's records location must hold all five records.
  const auto stored = store->Query({});
  ASSERT_EQ(stored.size(), 5u);
  // Each stored record must equal the delivered one for the same unit, compared through its JSON
  // form.
  for (const UnitRecord& r : stored) EXPECT_EQ(RecordJson(r), RecordJson(*collected.Of(r.unit)));
}

TEST(StationRecords, ANumberedRunAfterARestartIsRefusedOrContinuedPastTheLedger) {
  // The shared folder outlives both stations, so the second one opens the ledger the first one
  // filled.
  TempDir shared;
  const std::string records = shared.File("records.sqlite");
  {
    // This station is destroyed at the block's end, before the second opens the same records file.
    StationOnSims first({"--units", "2"});
    ASSERT_TRUE(first.Get().OpenRecords(records));
    ASSERT_TRUE(first.Search());
    first.LoadJob(kJobSize);
    NumberOnLine(first, "0x11223340");
    ASSERT_TRUE(first.Get().RunCommand(UnitCommand::AutoProgram));
    ASSERT_TRUE(first.RunUntilIdle());
  }

  // The next shift loads the same job with the same first number.
  StationOnSims s({"--units", "2"});
  CollectedRecords collected;
  s.Get().AddRecordSink(collected);
  ASSERT_TRUE(s.Get().OpenRecords(records));
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize);
  NumberOnLine(s, "0x11223340");
  // The first run used 0x11223340 and 0x11223341, so the question offers 0x11223342; answering no
  // refuses the run.
  s.op.serialAnswers = {false};
  EXPECT_FALSE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_EQ(s.op.serialQuestions.size(), 1u);
  EXPECT_NE(s.op.serialQuestions[0].find("0x11223342"), std::string::npos)
      << s.op.serialQuestions[0];
  EXPECT_FALSE(s.Get().AnyRunning());
  EXPECT_EQ(s.op.outcomes[0], UnitOutcome::kNone) << "no unit started";

  // Answering yes continues past the ledger, and the next free number then becomes 0x11223344.
  s.op.serialAnswers = {true};
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  // Records are delivered to the sink only here, after the run.
  s.Get().DeliverRecords();
  EXPECT_EQ(Serials(collected.records),
            (std::vector<std::optional<uint32_t>>{0x11223342, 0x11223343}));
  EXPECT_EQ(s.State().controls.snValueText, "0x11223344");

  // Another job numbers from wherever it likes.
  collected.records.clear();
  // Seed 2 is a different job, so its numbers do not clash with the first job's ledger entries.
  s.LoadJob(kJobSize, 2);
  NumberOnLine(s, "0x11223340");
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  s.Get().DeliverRecords();
  // Still two questions in total: the new job raised none.
  EXPECT_EQ(s.op.serialQuestions.size(), 2u);
  EXPECT_EQ(Serials(collected.records),
            (std::vector<std::optional<uint32_t>>{0x11223340, 0x11223341}));
}

TEST(StationRecords, AnOffLineDownloadHoldsEveryNumberItsUnitsMayGive) {
  StationOnSims s({"--units", "2"});
  ASSERT_TRUE(s.Get().OpenRecords());
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize);
  NumberOnLine(s, "0x11223340");
  // With pcSerialNumbers off, the off-line units number the chips themselves.
  s.State().controls.pcSerialNumbers = false;
  s.State().units.DownloadOnly = true;
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::Download));
  ASSERT_TRUE(s.RunUntilIdle());

  // On-line from the same number: the off-line units count on without end.
  NumberOnLine(s, "0x11223340");
  s.op.serialAnswers = {true};
  // The off-line units may give any number from 0x11223340 upward, so no on-line number there is
  // free and the run is refused without a question.
  EXPECT_FALSE(s.Get().RunCommand(UnitCommand::AutoProgram));
  EXPECT_TRUE(s.op.serialQuestions.empty());
  ASSERT_FALSE(s.op.messages.empty());
  EXPECT_NE(s.op.messages.back().find("没有可用的序列号"), std::string::npos)
      << s.op.messages.back();
  // A second download of the job from the same number would give the same chips' numbers.
  s.State().controls.pcSerialNumbers = false;
  s.op.serialAnswers = {false};
  // The refusal comes even though the answer given is no.
  EXPECT_FALSE(s.Get().RunCommand(UnitCommand::Download));
  // Numbers below the off-line start are free.
  NumberOnLine(s, "0x11223300");
  // 0x11223300 lies below the off-line start, so both units get numbers and succeed.
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  EXPECT_EQ(s.op.outcomes[0], UnitOutcome::kSucceeded);
  EXPECT_EQ(s.op.outcomes[1], UnitOutcome::kSucceeded);
}

}  // namespace
}  // namespace tarvek::testing
