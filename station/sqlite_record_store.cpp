/*
 * Keeps a SQLite file with two tables: one row per unit outcome, and a ledger of the serial-number
 * ranges handed out per job and address. The constructor opens or creates the file, refuses a
 * newer schema and runs any pending migrations in one transaction. After that, Record appends
 * outcomes, Query reads them back filtered, and HandOut checks a claim against the ledger and
 * writes its ranges under one write lock. SQLite failures in these steps become RecordStoreError
 * through Fail.
 */
#include "station/sqlite_record_store.h"

#include <sqlite3.h>

#include <utility>

#include "core/str_printf.h"

namespace tarvek {

namespace {

// Each entry takes the schema one version further; a file is brought up to date in order.
constexpr const char* kMigrations[] = {
    // 1: the unit records and the serial-number ledger.
    "CREATE TABLE outcomes ("
    " id INTEGER PRIMARY KEY, station TEXT NOT NULL, unit INTEGER NOT NULL, port TEXT NOT NULL,"
    " unit_identity TEXT NOT NULL, operation TEXT NOT NULL, result TEXT NOT NULL,"
    " text TEXT NOT NULL, time_start TEXT NOT NULL, time_end TEXT NOT NULL,"
    " time_end_epoch INTEGER NOT NULL, serial INTEGER, job TEXT NOT NULL,"
    " job_digest TEXT NOT NULL, chip TEXT NOT NULL, flash_chk16 INTEGER NOT NULL,"
    " flash_sum16 INTEGER NOT NULL, chip_acc32 INTEGER NOT NULL);"
    "CREATE INDEX outcomes_by_serial ON outcomes(serial);"
    "CREATE INDEX outcomes_by_time ON outcomes(time_end_epoch);"
    "CREATE TABLE serial_ranges ("
    " id INTEGER PRIMARY KEY, job_digest TEXT NOT NULL, job TEXT NOT NULL,"
    " sn_address INTEGER NOT NULL, first INTEGER NOT NULL, stride INTEGER NOT NULL,"
    " count INTEGER, last INTEGER, kind TEXT NOT NULL, station TEXT NOT NULL, unit INTEGER NOT "
    "NULL,"
    " time TEXT NOT NULL);"
    "CREATE INDEX serial_ranges_by_job ON serial_ranges(job_digest, sn_address, last);",
};

// Digests are stored as 16 hex digits of text; DigestValue reads them back, and a null column
// gives 0.
std::string DigestText(uint64_t digest) {
  return StrPrintf("%016llx", static_cast<unsigned long long>(digest));
}

uint64_t DigestValue(const unsigned char* text) {
  return text ? std::strtoull(reinterpret_cast<const char*>(text), nullptr, 16) : 0;
}

std::string Text(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A failed prepare leaves s_ null, and callers check Ok before binding or stepping.
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  // sqlite3_finalize accepts a null statement and does nothing with it.
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() { return s_; }
  void Bind(int at, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    sqlite3_bind_text(s_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int at, int64_t value) { sqlite3_bind_int64(s_, at, value); }
  void BindNull(int at) { sqlite3_bind_null(s_, at); }
  // SQLITE_ROW or SQLITE_DONE; anything else is an error.
  int Step() { return sqlite3_step(s_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace

SqliteRecordStore::SqliteRecordStore(const std::string& path) : path_(path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 can leave a handle even when it fails, so its message is read before
    // closing; a null handle means the allocation itself failed.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw RecordStoreError(
        StrPrintf("records database %s cannot be opened: %s", path.c_str(), why.c_str()));
  }
  // Another program on the station may be writing: wait for it rather than fail.
  sqlite3_busy_timeout(db_, 5000);
  try {
    // WAL lets readers carry on while another connection writes.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    // The version check and the migrations run inside one write transaction, so two programs
    // opening the file together do not both migrate it.
    Exec("BEGIN IMMEDIATE");
    Statement version(db_, "PRAGMA user_version");
    if (!version.Ok() || version.Step() != SQLITE_ROW) Fail("reading its schema version");
    const int64_t current = sqlite3_column_int64(version.get(), 0);
    if (current > kSchemaVersion) {
      Exec("ROLLBACK");
      throw RecordStoreError(
          StrPrintf("records database %s has schema version %lld, newer than this program's %d",
                    path.c_str(), static_cast<long long>(current), kSchemaVersion));
    }
    // Entry v takes the schema from version v to v + 1. Example: a new file reads version 0 and
    // runs kMigrations[0] when kSchemaVersion is 1. kSchemaVersion must not exceed the array's
    // size.
    for (int64_t v = current; v < kSchemaVersion; ++v) Exec(kMigrations[v]);
    Exec(StrPrintf("PRAGMA user_version=%d", kSchemaVersion).c_str());
    Exec("COMMIT");
  } catch (...) {
    // Its result is ignored: after the ROLLBACK above, or with no transaction open, this call just
    // fails.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteRecordStore::~SqliteRecordStore() {
  sqlite3_close(db_);
}

// The message is SQLite's error for the connection's latest failing call, so Fail must come
// straight after that call.
void SqliteRecordStore::Fail(const std::string& what) {
  throw RecordStoreError(StrPrintf("records database %s: %s failed: %s", path_.c_str(),
                                   what.c_str(), sqlite3_errmsg(db_)));
}

void SqliteRecordStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

void SqliteRecordStore::Record(const UnitRecord& r) {
  // The statement is prepared anew on every call and finalised when s leaves scope.
  Statement s(db_,
              "INSERT INTO outcomes (station, unit, port, unit_identity, operation, result, text,"
              " time_start, time_end, time_end_epoch, serial, job, job_digest, chip, flash_chk16,"
              " flash_sum16, chip_acc32) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  if (!s.Ok()) Fail("writing a record");
  s.Bind(1, r.station);
  s.Bind(2, int64_t{r.unit});
  s.Bind(3, r.port);
  s.Bind(4, r.unitIdentity);
  s.Bind(5, r.operation);
  s.Bind(6, OutcomeResultWord(r.result));
  s.Bind(7, r.text);
  s.Bind(8, r.timeStart);
  s.Bind(9, r.timeEnd);
  s.Bind(10, r.timeEndEpoch);
  // A record without a serial number stores NULL, which Query turns back into an empty serial.
  if (r.serial) {
    s.Bind(11, int64_t{*r.serial});
  } else {
    s.BindNull(11);
  }
  s.Bind(12, r.job.name);
  s.Bind(13, DigestText(r.job.digest));
  s.Bind(14, r.chip);
  s.Bind(15, int64_t{r.flashChk16});
  s.Bind(16, int64_t{r.flashSum16});
  s.Bind(17, int64_t{r.chipAcc32});
  if (s.Step() != SQLITE_DONE) Fail("writing a record");
}

std::optional<SerialConflict> SqliteRecordStore::HandOut(const SerialClaim& claim) {
  // IMMEDIATE: the check and the insert hold the write lock together, across programs too.
  Exec("BEGIN IMMEDIATE");
  try {
    std::vector<SerialRange> held;
    {
      // Ranges that end below the claim's first number can meet none of its numbers.
      Statement s(db_,
                  "SELECT first, stride, count FROM serial_ranges"
                  " WHERE job_digest = ? AND sn_address = ? AND (last IS NULL OR last >= ?)");
      if (!s.Ok()) Fail("reading the serial-number ledger");
      s.Bind(1, DigestText(claim.job.digest));
      s.Bind(2, int64_t{claim.snAddress});
      // Open-ended ranges are stored with a NULL last, so the IS NULL clause keeps them whatever
      // the claim's start.
      s.Bind(3, static_cast<int64_t>(claim.first));
      int step = 0;
      while ((step = s.Step()) == SQLITE_ROW) {
        SerialRange r;
        r.first = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0));
        r.stride = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 1));
        if (sqlite3_column_type(s.get(), 2) != SQLITE_NULL) {
          r.count = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 2));
        }
        held.push_back(r);
      }
      if (step != SQLITE_DONE) Fail("reading the serial-number ledger");
    }
    // On a conflict nothing is written, and the caller decides whether to try again from nextFree.
    if (const auto conflict = CheckClaim(held, claim.shape, claim.first)) {
      Exec("ROLLBACK");
      return conflict;
    }
    const std::vector<SerialRange> ranges = claim.shape.At(claim.first);
    // One row is written per unit; At keeps the shape's order, so ranges[k] belongs to
    // shape.units[k].
    for (size_t k = 0; k < ranges.size(); ++k) {
      Statement s(db_,
                  "INSERT INTO serial_ranges (job_digest, job, sn_address, first, stride, count,"
                  " kind, station, unit, time, last) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
      if (!s.Ok()) Fail("writing the serial-number ledger");
      s.Bind(1, DigestText(claim.job.digest));
      s.Bind(2, claim.job.name);
      s.Bind(3, int64_t{claim.snAddress});
      s.Bind(4, static_cast<int64_t>(ranges[k].first));
      s.Bind(5, static_cast<int64_t>(ranges[k].stride));
      if (ranges[k].count) {
        s.Bind(6, static_cast<int64_t>(*ranges[k].count));
      } else {
        s.BindNull(6);
      }
      s.Bind(7, claim.kind);
      s.Bind(8, claim.station);
      s.Bind(9, int64_t{claim.shape.units[k].unit});
      s.Bind(10, claim.time);
      // last is stored so that the ledger query can filter on it through the job index.
      if (const auto last = ranges[k].Last()) {
        s.Bind(11, static_cast<int64_t>(*last));
      } else {
        s.BindNull(11);
      }
      if (s.Step() != SQLITE_DONE) Fail("writing the serial-number ledger");
    }
    Exec("COMMIT");
    return std::nullopt;
  } catch (...) {
    // Any exception, including one from Fail, undoes the whole claim before it propagates.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<UnitRecord> SqliteRecordStore::Query(const RecordQuery& q) {
  // Only the conditions given: a condition that may be null would keep SQLite off the indexes.
  std::string sql =
      "SELECT station, unit, port, unit_identity, operation, result, text, time_start, time_end,"
      " time_end_epoch, serial, job, job_digest, chip, flash_chk16, flash_sum16, chip_acc32"
      " FROM outcomes WHERE 1";
  // Numbered parameters keep each value at a fixed index, so a condition that is left out just
  // leaves its parameter unbound.
  if (q.serial) sql += " AND serial = ?1";
  if (q.since) sql += " AND time_end_epoch >= ?2";
  if (q.result) sql += " AND result = ?3";
  // Rows come back in insertion order.
  sql += " ORDER BY id";
  Statement s(db_, sql.c_str());
  if (!s.Ok()) Fail("reading the records");
  if (q.serial) s.Bind(1, int64_t{*q.serial});
  if (q.since) s.Bind(2, *q.since);
  if (q.result) s.Bind(3, *q.result);
  std::vector<UnitRecord> records;
  int step = 0;
  while ((step = s.Step()) == SQLITE_ROW) {
    sqlite3_stmt* row = s.get();
    UnitRecord r;
    r.station = Text(row, 0);
    r.unit = sqlite3_column_int(row, 1);
    r.port = Text(row, 2);
    r.unitIdentity = Text(row, 3);
    r.operation = Text(row, 4);
    r.result = OutcomeFromResultWord(Text(row, 5));
    r.text = Text(row, 6);
    r.timeStart = Text(row, 7);
    r.timeEnd = Text(row, 8);
    r.timeEndEpoch = sqlite3_column_int64(row, 9);
    if (sqlite3_column_type(row, 10) != SQLITE_NULL) {
      // A NULL serial leaves r.serial empty; stored serials were written from 32-bit values.
      r.serial = static_cast<uint32_t>(sqlite3_column_int64(row, 10));
    }
    r.job.name = Text(row, 11);
    r.job.digest = DigestValue(sqlite3_column_text(row, 12));
    r.chip = Text(row, 13);
    r.flashChk16 = static_cast<uint16_t>(sqlite3_column_int(row, 14));
    r.flashSum16 = static_cast<uint16_t>(sqlite3_column_int(row, 15));
    // chip_acc32 is read as a 64-bit value, because a 32-bit sum above INT32_MAX would not fit
    // sqlite3_column_int.
    r.chipAcc32 = static_cast<uint32_t>(sqlite3_column_int64(row, 16));
    records.push_back(std::move(r));
  }
  if (step != SQLITE_DONE) Fail("reading the records");
  return records;
}

}  // namespace tarvek
