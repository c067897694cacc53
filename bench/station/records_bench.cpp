// What the records cost a run: one record written (its own transaction), ten serial numbers
// handed out against a long ledger, and a query by serial number over 100,000 records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "station/sqlite_record_store.h"
#include "tests/support/temp_dir.h"

namespace tarvek {
namespace {

// Only the unit, the serial and the end epoch, which rises by one per serial, vary between
// records.
UnitRecord Sample(int unit, uint32_t serial) {
  UnitRecord r;
  r.station = "line-2";
  r.unit = unit;
  r.port = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1." + std::to_string(unit + 1);
  r.unitIdentity = "TarvekIFN V1.0";
  r.operation = "auto";
  r.result = UnitOutcome::kSucceeded;
  r.text = "编程操作成功！";
  r.timeStart = "2026-12-13T08:00:00+01:00";
  r.timeEnd = "2026-12-13T08:00:05+01:00";
  r.timeEndEpoch = 1797145205 + serial;
  r.serial = serial;
  r.job = {"job.pkv", 0x0123456789abcdefULL};
  r.chip = "XMC1302-Q040X0200";
  return r;
}

// Ten serial numbers starting at first, one shape entry per unit index 0 to 9, always for the same
// job and address, so every claim meets the same ledger.
SerialClaim TenUnits(uint64_t first) {
  SerialClaim claim{.station = "line-2",
                    .job = {"job.pkv", 0x0123456789abcdefULL},
                    .snAddress = 0x10001100,
                    .kind = "on-line",
                    .shape = {},
                    .first = first,
                    .time = "2026-12-13T08:00:00+01:00"};
  for (int k = 0; k < 10; ++k) claim.shape.units.push_back({k, uint64_t(k), 0, uint64_t{1}});
  claim.shape.align = 1;
  return claim;
}

void BM_RecordOne(benchmark::State& state) {
  testing::TempDir dir;
  SqliteRecordStore store(dir.File("records.sqlite"));
  uint32_t serial = 0;
  for (auto _ : state) {
    // The unit cycles from 0 to 9, and the table grows across iterations.
    store.Record(Sample(static_cast<int>(serial % 10), serial));
    ++serial;
  }
}
BENCHMARK(BM_RecordOne)->Unit(benchmark::kMicrosecond);

// A shift's ledger: `range(0)` earlier runs of ten units of the same job.
void BM_HandOutTenNumbers(benchmark::State& state) {
  testing::TempDir dir;
  SqliteRecordStore store(dir.File("records.sqlite"));
  uint64_t first = 0;
  // Prefills range(0) runs whose firsts are 0, 10, 20 and so on. With 100, the timed claims start
  // at 1000 and never overlap an earlier run; a truthy HandOut result counts as a refusal.
  for (int64_t run = 0; run < state.range(0); ++run, first += 10) store.HandOut(TenUnits(first));
  for (auto _ : state) {
    if (store.HandOut(TenUnits(first))) state.SkipWithError("the ledger refused a free run");
    first += 10;
  }
}
BENCHMARK(BM_HandOutTenNumbers)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_QueryBySerial(benchmark::State& state) {
  testing::TempDir dir;
  const std::string path = dir.File("records.sqlite");
  {
    // Scoped so this store is destroyed before the timed one reopens the file.
    SqliteRecordStore store(path);
    for (uint32_t n = 0; n < 100000; ++n) store.Record(Sample(static_cast<int>(n % 10), n));
  }
  SqliteRecordStore store(path);
  uint32_t serial = 12345;
  for (auto _ : state) {
    RecordQuery query;
    query.serial = serial;
    if (store.Query(query).size() != 1) state.SkipWithError("not exactly one record");
    // 7919 shares no factor with 100000, so the walk 12345, 20264, 28183 and on reaches every
    // serial before repeating, and each serial was recorded once.
    serial = (serial + 7919) % 100000;
  }
}
BENCHMARK(BM_QueryBySerial)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek

BENCHMARK_MAIN();
