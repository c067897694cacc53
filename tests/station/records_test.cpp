// The records and the serial-number ledger without units: the number arithmetic, the SQLite file
// (its schema, its queries, what a killed writer leaves), and the published JSON and CSV forms.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "station/record_store.h"
#include "station/record_text.h"
#include "station/serial_ranges.h"
#include "station/sqlite_record_store.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// Stands for the count of a SerialRange whose numbers never end; the cases read a range as start,
// stride and count, so {100, 1, 10} is 100 to 109.
constexpr std::optional<uint64_t> kOpen = std::nullopt;

// One row of the table below: two ranges and whether any number lies in both.
struct OverlapCase {
  const char* name;
  SerialRange a;
  SerialRange b;
  bool overlap;
};

// Worked cases: {1, 3, 4} is 1, 4, 7, 10 and {0, 5, 3} is 0, 5, 10, so they share 10, but cut to
// three numbers the first stops at 7. {100, 4, open} reaches 1000000 because 999900 is a multiple
// of 4, and misses 1000001. A stride of 0 repeats its start, so {7, 0, 3} is only 7. In the wide
// case the second number would be 0xFFFFFF00 + 0x100, which is 2^32.
TEST(SerialRanges, OverlapOfProgressions) {
  const OverlapCase cases[] = {
      {"same number", {100, 0, 1}, {100, 0, 1}, true},
      {"next number", {100, 0, 1}, {101, 0, 1}, false},
      {"number inside a run", {105, 0, 1}, {100, 1, 10}, true},
      {"number past a run", {110, 0, 1}, {100, 1, 10}, false},
      {"number off the stride", {103, 0, 1}, {100, 2, 10}, false},
      {"odd and even never meet", {101, 2, 100}, {100, 2, 100}, false},
      {"strides 3 and 5 meet at 10", {1, 3, 4}, {0, 5, 3}, true},
      {"strides 3 and 5 meet past the first's end", {1, 3, 3}, {0, 5, 3}, false},
      {"open-ended off-line unit meets a late number", {100, 4, kOpen}, {1000000, 0, 1}, true},
      {"open-ended off-line unit misses its neighbour's", {100, 4, kOpen}, {1000001, 0, 1}, false},
      {"two open-ended units of one download", {100, 2, kOpen}, {101, 2, kOpen}, false},
      {"a run below an open-ended range", {10, 1, 5}, {100, 1, kOpen}, false},
      {"wide numbers near the top", {0xFFFFFF00u, 0x100, 2}, {0xFFFFFF00u, 0, 1}, true},
      {"a stride-0 run of units is one number", {7, 0, 3}, {8, 0, 1}, false},
  };
  // Each case runs in both orders, so Overlap must not depend on which range comes first.
  for (const OverlapCase& c : cases) {
    EXPECT_EQ(Overlap(c.a, c.b), c.overlap) << c.name;
    EXPECT_EQ(Overlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
  }
}

// Builds the claim of a run of units whose numbers lie step apart, unit k at k * step past the
// first; with align set to step, a refused claim is given a next start on the same step, as the
// checks below expect.
SerialClaimShape OnLineRun(int units, uint64_t step) {
  SerialClaimShape shape;
  for (int k = 0; k < units; ++k) shape.units.push_back({k, k * step, 0, uint64_t{1}});
  shape.align = step;
  return shape;
}

// CheckClaim gives an empty answer when the whole run is free, and otherwise either noneFree or
// the lowest start from which it would be free. Held here are 100 to 102, 103 to 105 and 200, and
// the runs from 50 and from 106 meet none of them.
TEST(SerialRanges, AClaimIsFreeOrNamesTheFirstNumberPastWhatItMet) {
  const std::vector<SerialRange> held = {{100, 1, 3}, {103, 1, 3}, {200, 0, 1}};
  EXPECT_FALSE(CheckClaim(held, OnLineRun(3, 1), 50));
  EXPECT_FALSE(CheckClaim(held, OnLineRun(3, 1), 106));

  // From 100 the run meets the first range, then the second right after it.
  const auto met = CheckClaim(held, OnLineRun(3, 1), 100);
  ASSERT_TRUE(met);
  EXPECT_FALSE(met->noneFree);
  // Starting at 103 would still hit 103 to 105, so 106 is the first start that is clear of both.
  EXPECT_EQ(met->nextFree, 106u);

  // A run of stride 10 from 170 meets 200 only with its fourth number, and goes on in its own
  // sequence past it.
  const auto wide = CheckClaim(held, OnLineRun(4, 10), 170);
  ASSERT_TRUE(wide);
  // Starts 180, 190 and 200 would all still cover 200, so 210, whose run is 210 to 240, is the
  // first clear start on the run's stride.
  EXPECT_EQ(wide->nextFree, 210u);
  // Every number of a step-5 run of four taken: the next run goes on where it would have.
  const std::vector<SerialRange> fives = {{100, 0, 1}, {105, 0, 1}, {110, 0, 1}, {115, 0, 1}};
  const auto after = CheckClaim(fives, OnLineRun(4, 5), 100);
  ASSERT_TRUE(after);
  // Starts 105, 110 and 115 each still land on a held number, so 120 is the first start whose 120,
  // 125, 130 and 135 are all free.
  EXPECT_EQ(after->nextFree, 120u);

  // Off-line units count on without end: nothing above their start is free.
  const std::vector<SerialRange> offline = {{300, 2, kOpen}, {301, 2, kOpen}};
  // The two ranges cover every even and every odd number from 300 up, while 298 and 299 lie below
  // them.
  EXPECT_FALSE(CheckClaim(offline, OnLineRun(2, 1), 298));
  const auto above = CheckClaim(offline, OnLineRun(2, 1), 400);
  ASSERT_TRUE(above);
  // From 400 no start is free at all, so the answer is noneFree.
  EXPECT_TRUE(above->noneFree);

  // Numbers run out at 2^32.
  const auto top = CheckClaim({}, OnLineRun(3, 1), 0xFFFFFFFEu);
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->noneFree);
}

// Builds a record with every published field set, so one JSON comparison covers them all; the text
// mixes non-ASCII characters, quotes and a comma for the quoting rules, and the port follows the
// unit index.
UnitRecord SampleRecord(int unit, std::optional<uint32_t> serial, UnitOutcome result,
                        int64_t epoch) {
  UnitRecord r;
  r.station = "line-2";
  r.unit = unit;
  r.port = "/dev/ttyUSB" + std::to_string(unit);
  r.unitIdentity = "TarvekIFN V1.0";
  r.operation = "auto";
  r.result = result;
  r.text = "编程操作成功！ \"quoted\", with a comma";
  r.timeStart = "2026-12-13T08:00:00+01:00";
  r.timeEnd = "2026-12-13T08:00:05+01:00";
  r.timeEndEpoch = epoch;
  r.serial = serial;
  // A job is its file name and a 64-bit digest, which is published as 16 lowercase hex digits.
  r.job = {"job.pkv", 0x0123456789abcdefULL};
  r.chip = "XMC1404-F064X0064";
  r.flashChk16 = 0x1234;
  r.flashSum16 = 0xBEEF;
  r.chipAcc32 = 0xDEADBEEF;
  return r;
}

// A query for one serial number, optionally narrowed to one result given as its published text.
RecordQuery BySerial(uint32_t serial, std::optional<std::string> result = std::nullopt) {
  RecordQuery q;
  q.serial = serial;
  q.result = std::move(result);
  return q;
}

// A query for records whose end time in epoch seconds is at least since; the checks below show the
// bound is inclusive.
RecordQuery Since(int64_t since, std::optional<std::string> result = std::nullopt) {
  RecordQuery q;
  q.since = since;
  q.result = std::move(result);
  return q;
}

TEST(SqliteRecords, QueriesReturnTheMatchingRecordsAsTheyWereWritten) {
  TempDir dir;
  const std::string path = dir.File("records.sqlite");
  {
    SqliteRecordStore store(path);
    store.Record(SampleRecord(0, 0x11223340, UnitOutcome::kSucceeded, 1000));
    store.Record(SampleRecord(1, 0x11223341, UnitOutcome::kFailed, 2000));
    store.Record(SampleRecord(2, std::nullopt, UnitOutcome::kNotConnected, 3000));
  }
  SqliteRecordStore store(path);
  const auto all = store.Query({});
  ASSERT_EQ(all.size(), 3u);
  // Records compare through their JSON, which holds every published field; Query returns them in
  // the order they were written.
  EXPECT_EQ(RecordJson(all[0]),
            RecordJson(SampleRecord(0, 0x11223340, UnitOutcome::kSucceeded, 1000)));
  EXPECT_EQ(all[2].serial, std::nullopt);

  const auto bySerial = store.Query(BySerial(0x11223341u));
  ASSERT_EQ(bySerial.size(), 1u);
  EXPECT_EQ(bySerial[0].unit, 1);
  // Since(2000) matches the ends at 2000 and 3000, so the bound is inclusive; adding "not found"
  // keeps only the kNotConnected record, which is how that outcome is written.
  EXPECT_EQ(store.Query(Since(2000)).size(), 2u);
  EXPECT_EQ(store.Query(Since(2000, "not found")).size(), 1u);
  // 0x11223340 was recorded as succeeded, so asking for it as failed finds nothing.
  EXPECT_TRUE(store.Query(BySerial(0x11223340u, "failed")).empty());
}

TEST(SqliteRecords, TheLedgerHoldsItsNumbersAcrossReopening) {
  TempDir dir;
  const std::string path = dir.File("records.sqlite");
  SerialClaim claim{.station = "line-2",
                    .job = {"job.pkv", 42},
                    .snAddress = 0x10001000,
                    .kind = "on-line",
                    .shape = OnLineRun(3, 1),
                    .first = 0x11223340,
                    .time = "2026-12-13T08:00:00+01:00"};
  // This store exists only for the call, so the grant must reach the file for the reopened store
  // to refuse the same claim.
  EXPECT_FALSE(SqliteRecordStore(path).HandOut(claim));

  SqliteRecordStore again(path);
  const auto refused = again.HandOut(claim);
  ASSERT_TRUE(refused);
  // The granted run was 0x11223340 to 0x11223342, so the next start clear of it is 0x11223343.
  EXPECT_EQ(refused->nextFree, 0x11223343u);
  // A refused claim records nothing: the next free number is still free.
  claim.first = refused->nextFree;
  EXPECT_FALSE(again.HandOut(claim));
  // Another job, or another address, has numbers of its own.
  claim.first = 0x11223340;
  // The same numbers under another digest, and then at another address, meet no recorded claim, so
  // claims are kept apart by job and by serial-number address.
  claim.job.digest = 43;
  EXPECT_FALSE(again.HandOut(claim));
  claim.job.digest = 42;
  claim.snAddress = 0x10001004;
  EXPECT_FALSE(again.HandOut(claim));
}

TEST(SqliteRecords, ABadOrNewerDatabaseIsRefusedWithItsPath) {
  TempDir dir;
  const std::string missingFolder = dir.File("no/such/folder/records.sqlite");
  try {
    SqliteRecordStore store(missingFolder);
    FAIL() << "opened a database in a missing folder";
  } catch (const RecordStoreError& error) {
    // The error text must include the path that was given.
    EXPECT_NE(std::string(error.what()).find(missingFolder), std::string::npos) << error.what();
  }

  const std::string notADatabase = dir.File("text.sqlite");
  std::ofstream(notADatabase) << "these are not the records you are looking for\n";
  // A file that is not an SQLite database fails on open as well.
  EXPECT_THROW(SqliteRecordStore{notADatabase}, RecordStoreError);

  const std::string newer = dir.File("newer.sqlite");
  { SqliteRecordStore store(newer); }
  // A later program's schema: this one must not write into tables it does not know.
  ASSERT_EQ(std::system(("python3 -c \"import sqlite3; c = sqlite3.connect('" + newer +
                         "'); c.execute('PRAGMA user_version=99'); c.commit()\"")
                            .c_str()),
            0);
  try {
    SqliteRecordStore store(newer);
    FAIL() << "opened a database of a newer schema";
  } catch (const RecordStoreError& error) {
    // The refusal must name the schema version it found.
    EXPECT_NE(std::string(error.what()).find("99"), std::string::npos) << error.what();
  }
}

TEST(SqliteRecords, AKilledWriterLosesNoCommittedRecord) {
  TempDir dir;
  const std::string path = dir.File("records.sqlite");
  { SqliteRecordStore create(path); }
  // committed carries one byte from the child after each Record returns; hold is never written, so
  // the child's read on it blocks until the kill.
  int committed[2];
  int hold[2];
  ASSERT_EQ(pipe(committed), 0);
  ASSERT_EQ(pipe(hold), 0);
  constexpr int kRecords = 25;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child writes the records and then waits with its store open; _exit keeps it from running
  // the test framework's exit handlers, and exit codes 2 and 3 mark a failed store or pipe.
  if (child == 0) {
    close(committed[0]);
    close(hold[1]);
    try {
      SqliteRecordStore store(path);
      for (int k = 0; k < kRecords; ++k) {
        store.Record(SampleRecord(k % 10, static_cast<uint32_t>(k), UnitOutcome::kSucceeded, k));
        const char tick = 1;
        if (write(committed[1], &tick, 1) != 1) _exit(3);
      }
    } catch (...) {
      _exit(2);
    }
    // Killed here, in the middle of its life, with the database still open.
    char never = 0;
    (void)!read(hold[0], &never, 1);
    _exit(0);
  }
  close(committed[1]);
  close(hold[0]);
  int seen = 0;
  char tick = 0;
  while (seen < kRecords && read(committed[0], &tick, 1) == 1) ++seen;
  ASSERT_EQ(seen, kRecords);
  // SIGKILL gives the store no chance to close, and WIFSIGNALED confirms the child died of the
  // signal rather than through a failure exit.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  close(committed[0]);
  close(hold[1]);

  SqliteRecordStore store(path);
  const auto records = store.Query({});
  // Every record whose tick arrived must be in the file; the serials ran from 0 to 24, the last
  // being kRecords - 1.
  ASSERT_EQ(records.size(), size_t{kRecords});
  EXPECT_EQ(records.back().serial, uint32_t{kRecords - 1});
}

TEST(RecordText, JsonAndCsvCarryThePublishedFieldsAndQuoteText) {
  UnitRecord r = SampleRecord(9, std::nullopt, UnitOutcome::kTimedOut, 0);
  r.text = "line\nbreak\t\"and\" \\ \x01";
  EXPECT_EQ(
      RecordJson(r),
      "{\"unit\":10,\"port\":\"/dev/ttyUSB9\",\"unit_identity\":\"TarvekIFN V1.0\","
      "\"operation\":\"auto\",\"result\":\"timed out\","
      "\"text\":\"line\\nbreak\\t\\\"and\\\" \\\\ \\u0001\","
      "\"time_start\":\"2026-12-13T08:00:00+01:00\",\"time_end\":\"2026-12-13T08:00:05+01:00\","
      "\"serial\":null,\"job\":\"job.pkv\",\"station\":\"line-2\","
      "\"chip\":\"XMC1404-F064X0064\",\"job_digest\":\"0123456789abcdef\","
      "\"flash_chk16\":4660,\"flash_sum16\":48879,\"chip_acc32\":3735928559}");
  r.text = "a, \"b\"";
  r.serial = 7;
  // CSV quotes a field that holds a comma or a quote and doubles the quotes inside it; the columns
  // follow the JSON key order, as the header below lists them.
  EXPECT_EQ(RecordCsv(r),
            "10,/dev/ttyUSB9,TarvekIFN V1.0,auto,timed out,\"a, \"\"b\"\"\","
            "2026-12-13T08:00:00+01:00,2026-12-13T08:00:05+01:00,7,job.pkv,line-2,"
            "XMC1404-F064X0064,0123456789abcdef,4660,48879,3735928559");
  EXPECT_EQ(RecordCsvHeader(),
            "unit,port,unit_identity,operation,result,text,time_start,time_end,serial,job,"
            "station,chip,job_digest,flash_chk16,flash_sum16,chip_acc32");
}

// A text and the epoch second it should parse to, or nullopt where it must be refused.
struct TimeCase {
  const char* text;
  std::optional<int64_t> epoch;
};

TEST(RecordText, IsoTimesReadWithOrWithoutOffset) {
  // The valid forms name one instant: 08:00 at +01:00, 07:00 at Z or +0000, and 02:30 at -04:30
  // are all 07:00 UTC. Seconds may be left out, but an offset of hours alone, month 13 and hour 25
  // are refused.
  const TimeCase cases[] = {
      {"2026-12-13T08:00:00+01:00", 1797145200}, {"2026-12-13T07:00:00Z", 1797145200},
      {"2026-12-13T07:00:00+0000", 1797145200},  {"2026-12-13T02:30:00-04:30", 1797145200},
      {"2026-12-13T07:00+00:00", 1797145200},    {"2026-13-01", std::nullopt},
      {"2026-12-13T25:00:00Z", std::nullopt},    {"yesterday", std::nullopt},
      {"2026-12-13T07:00:00+01", std::nullopt},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(ParseIsoTime(c.text), c.epoch) << c.text;

  // tm_year counts from 1900 and tm_mon from 0; a tm_gmtoff of 3600 seconds is the +01:00 that
  // IsoTime writes and that EpochSeconds takes off.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 8;
  t.tm_gmtoff = 3600;
  EXPECT_EQ(IsoTime(t), "2026-12-13T08:00:00+01:00");
  EXPECT_EQ(EpochSeconds(t), 1797145200);
  // Parsing what IsoTime writes gives back the same epoch second.
  EXPECT_EQ(ParseIsoTime(IsoTime(t)), EpochSeconds(t));
}

TEST(RecordsLocation, TheFolderSettingNamesASharedDatabase) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // With no path given, the folder's default file name is used; a given path is returned
  // unchanged.
  EXPECT_EQ(RecordsLocation(folder, ""), folder + "/records.sqlite");
  EXPECT_EQ(RecordsLocation(folder, "/elsewhere/r.sqlite"), "/elsewhere/r.sqlite");
  // A records.conf in the folder overrides the default: its lines starting with # are skipped and
  // the value of records is returned as written.
  std::ofstream(dir.File("records.conf"))
      << "# the line's ledger\nrecords = postgresql://line@db/prod\n";
  EXPECT_EQ(RecordsLocation(folder, ""), "postgresql://line@db/prod");
  // A plain file name in records.conf is taken relative to the folder.
  std::ofstream(dir.File("records.conf")) << "records = station7.sqlite\n";
  EXPECT_EQ(RecordsLocation(folder, ""), folder + "/station7.sqlite");
  // A key other than records makes the file invalid and throws.
  std::ofstream(dir.File("records.conf")) << "database = somewhere\n";
  EXPECT_THROW(RecordsLocation(folder, ""), RecordStoreError);
}

}  // namespace
}  // namespace tarvek::testing
