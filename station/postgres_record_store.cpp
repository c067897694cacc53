/*
 * Keeps unit records and a serial-number ledger in a shared PostgreSQL database and reaches libpq
 * only through function pointers that are looked up with dlopen and dlsym on first use. Connection
 * wraps one PGconn, and every query goes through its Run, which sends parameters built by Params
 * as text and returns rows of optional strings, raising RecordStoreError on any failure. The
 * constructor creates or upgrades the tables inside a transaction held under an advisory lock.
 * HandOut checks a serial claim against the stored ranges and inserts the new ones in another
 * locked transaction. Record inserts one outcome row, and Query builds a filtered SELECT and
 * converts the rows back. Any error inside a transaction goes through Abandon before it is
 * rethrown.
 */
#include "station/postgres_record_store.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/str_printf.h"

namespace tarvek {

namespace {

// The libpq calls the store makes, looked up once in the library loaded at run time.
struct LibpqCalls {
  // Each pointer's type is taken from the libpq header with decltype, so every call through it is
  // type-checked against the real declaration.
  decltype(&PQconnectdb) connectdb = nullptr;
  decltype(&PQstatus) status = nullptr;
  decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
  decltype(&PQerrorMessage) errorMessage = nullptr;
  decltype(&PQfinish) finish = nullptr;
  decltype(&PQexecParams) execParams = nullptr;
  decltype(&PQresultStatus) resultStatus = nullptr;
  decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
  decltype(&PQclear) clear = nullptr;
  decltype(&PQntuples) ntuples = nullptr;
  decltype(&PQnfields) nfields = nullptr;
  decltype(&PQgetvalue) getvalue = nullptr;
  decltype(&PQgetisnull) getisnull = nullptr;
};

template <typename F>
void Find(void* library, const char* name, F& f) {
  // The symbol is cast to the pointer's own type. A missing symbol throws here, so no null pointer
  // is left to be called later.
  f = reinterpret_cast<F>(dlsym(library, name));
  if (!f) throw RecordStoreError(StrPrintf("libpq.so.5 has no %s", name));
}

const LibpqCalls& Libpq() {
  // The static is initialised on the first call only. If the lambda throws, initialisation does
  // not complete and the next call tries again. The library handle is never closed, so the
  // pointers stay valid.
  static const LibpqCalls calls = [] {
    // RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps libpq's symbols out of the
    // lookups of libraries loaded later.
    void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      throw RecordStoreError(
          StrPrintf("a shared records database needs the PostgreSQL client library (Debian package "
                    "libpq5): %s",
                    dlerror()));
    }
    LibpqCalls c;
    Find(library, "PQconnectdb", c.connectdb);
    Find(library, "PQstatus", c.status);
    Find(library, "PQsetNoticeProcessor", c.setNoticeProcessor);
    Find(library, "PQerrorMessage", c.errorMessage);
    Find(library, "PQfinish", c.finish);
    Find(library, "PQexecParams", c.execParams);
    Find(library, "PQresultStatus", c.resultStatus);
    Find(library, "PQresultErrorMessage", c.resultErrorMessage);
    Find(library, "PQclear", c.clear);
    Find(library, "PQntuples", c.ntuples);
    Find(library, "PQnfields", c.nfields);
    Find(library, "PQgetvalue", c.getvalue);
    Find(library, "PQgetisnull", c.getisnull);
    return c;
  }();
  return calls;
}

// A query's parameters as libpq takes them: text, or null for SQL NULL.
class Params {
 public:
  // values_ and null_ grow together, so index k in both describes parameter $k+1.
  Params& Add(std::string value) {
    values_.push_back(std::move(value));
    null_.push_back(false);
    return *this;
  }
  // Integers travel as decimal text. No type OIDs are passed, so the server takes each type from
  // the statement.
  Params& Add(int64_t value) { return Add(std::to_string(value)); }
  Params& Null() {
    // An empty string keeps the two vectors aligned; Pointers turns this slot into nullptr.
    values_.emplace_back();
    null_.push_back(true);
    return *this;
  }
  // The pointers point into values_, so they are valid only while this Params lives and stays
  // unchanged.
  std::vector<const char*> Pointers() const {
    std::vector<const char*> p;
    for (size_t k = 0; k < values_.size(); ++k)
      p.push_back(null_[k] ? nullptr : values_[k].c_str());
    return p;
  }
  int Count() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<std::string> values_;
  std::vector<bool> null_;
};

// Always 16 lower-case hex digits, zero-padded, so 255 becomes "00000000000000ff". Query parses it
// back in base 16.
std::string DigestText(uint64_t digest) {
  return StrPrintf("%016llx", static_cast<unsigned long long>(digest));
}

// Entry v upgrades the schema from version v to v+1. The constructor splits each entry at ';' and
// sends the pieces one at a time.
constexpr const char* kMigrations[] = {
    // 1: the unit records and the serial-number ledger.
    "CREATE TABLE outcomes ("
    " id BIGSERIAL PRIMARY KEY, station TEXT NOT NULL, unit INTEGER NOT NULL, port TEXT NOT NULL,"
    " unit_identity TEXT NOT NULL, operation TEXT NOT NULL, result TEXT NOT NULL,"
    " text TEXT NOT NULL, time_start TEXT NOT NULL, time_end TEXT NOT NULL,"
    " time_end_epoch BIGINT NOT NULL, serial BIGINT, job TEXT NOT NULL,"
    " job_digest TEXT NOT NULL, chip TEXT NOT NULL, flash_chk16 INTEGER NOT NULL,"
    " flash_sum16 INTEGER NOT NULL, chip_acc32 BIGINT NOT NULL);"
    "CREATE INDEX outcomes_by_serial ON outcomes(serial);"
    "CREATE INDEX outcomes_by_time ON outcomes(time_end_epoch);"
    "CREATE TABLE serial_ranges ("
    " id BIGSERIAL PRIMARY KEY, job_digest TEXT NOT NULL, job TEXT NOT NULL,"
    " sn_address BIGINT NOT NULL, first BIGINT NOT NULL, stride BIGINT NOT NULL,"
    " count BIGINT, last BIGINT, kind TEXT NOT NULL, station TEXT NOT NULL, unit INTEGER NOT NULL,"
    " time TEXT NOT NULL);"
    "CREATE INDEX serial_ranges_by_job ON serial_ranges(job_digest, sn_address, last);",
};

// Every station takes this lock to create or upgrade the tables, one after the other.
constexpr int64_t kSchemaLock = 0x7A5E1F00;

}  // namespace

std::string WithoutPassword(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t at = url.find('@', scheme + 3);
  const size_t slash = url.find('/', scheme + 3);
  // With no '@', or an '@' only after the first '/', there is no user part, and the URL comes back
  // unchanged.
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
  const size_t colon = url.find(':', scheme + 3);
  // A colon after '@', such as a port in "u@h:5432", is not touched, and neither is a user with no
  // password.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

// One connection and its queries; every failure raises RecordStoreError.
class PostgresRecordStore::Connection {
 public:
  Connection(const std::string& url, std::string where)
      : pq_(Libpq()), where_(std::move(where)), conn_(pq_.connectdb(url.c_str())) {
    if (!conn_) throw RecordStoreError("records database " + where_ + ": out of memory");
    if (pq_.status(conn_) != CONNECTION_OK) {
      const std::string why = pq_.errorMessage(conn_);
      // The connection is freed here because the destructor does not run when a constructor
      // throws.
      pq_.finish(conn_);
      throw RecordStoreError("records database " + where_ + " cannot be opened: " + Trim(why));
    }
    // The server's notices ("already exists, skipping") are no business of the operator's.
    pq_.setNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~Connection() { pq_.finish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs `sql`; the result's rows, each column as text (null: empty optional).
  using Row = std::vector<std::optional<std::string>>;
  // All parameters are sent as text, and the result is requested as text (the final 0), so
  // getvalue yields strings.
  std::vector<Row> Run(const char* sql, const Params& params = Params()) {
    const std::vector<const char*> values = params.Pointers();
    PGresult* result =
        pq_.execParams(conn_, sql, params.Count(), nullptr, values.data(), nullptr, nullptr, 0);
    // A null result counts as a fatal error, and its message is then taken from the connection.
    const ExecStatusType status = result ? pq_.resultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const std::string why = result ? pq_.resultErrorMessage(result) : pq_.errorMessage(conn_);
      pq_.clear(result);
      throw RecordStoreError("records database " + where_ + ": " + Trim(why));
    }
    // Each cell is copied into a std::string before clear frees the result, so the rows outlive
    // it.
    std::vector<Row> rows;
    const int n = pq_.ntuples(result);
    const int columns = pq_.nfields(result);
    for (int r = 0; r < n; ++r) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        if (pq_.getisnull(result, r, c)) {
          row.emplace_back();
        } else {
          row.emplace_back(pq_.getvalue(result, r, c));
        }
      }
      rows.push_back(std::move(row));
    }
    pq_.clear(result);
    return rows;
  }

  // Called from catch blocks just before a rethrow, so it must not throw itself.
  void Abandon() {
    try {
      Run("ROLLBACK");
    } catch (const RecordStoreError&) {
      // The connection is gone; the server rolled the transaction back with it.
    }
  }

 private:
  // libpq messages end with a newline. Trailing LFs and spaces are removed so each message reads
  // as one line.
  static std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  const LibpqCalls& pq_;
  std::string where_;
  PGconn* conn_;
};

// where_ is declared before db_, so it already holds the URL without the password when it is
// passed to Connection, and the password never appears in messages.
PostgresRecordStore::PostgresRecordStore(const std::string& url)
    : where_(WithoutPassword(url)), db_(std::make_unique<Connection>(url, where_)) {
  // BEGIN is outside the try block: if it fails, there is no transaction to roll back.
  db_->Run("BEGIN");
  try {
    // A transaction-level lock, held until COMMIT or ROLLBACK. A station starting at the same time
    // waits here, then sees the version the first one wrote.
    db_->Run("SELECT pg_advisory_xact_lock($1)", Params().Add(kSchemaLock));
    db_->Run("CREATE TABLE IF NOT EXISTS tarvek_schema (version INTEGER NOT NULL)");
    auto rows = db_->Run("SELECT version FROM tarvek_schema");
    // A new database has the table but no row. Version 0 is inserted, so every migration runs.
    if (rows.empty()) {
      db_->Run("INSERT INTO tarvek_schema VALUES (0)");
      rows = db_->Run("SELECT version FROM tarvek_schema");
    }
    // A NULL version reads as "0", and atoi gives 0 for text that is not a number.
    const int current = std::atoi(rows.at(0).at(0).value_or("0").c_str());
    // A database with a newer layout is refused rather than written in the older layout. The throw
    // passes through the catch, which rolls back.
    if (current > kSchemaVersion) {
      throw RecordStoreError(
          StrPrintf("records database %s has schema version %d, newer than this program's %d",
                    where_.c_str(), current, kSchemaVersion));
    }
    // One statement a call: a parameterised call takes no more.
    for (int v = current; v < kSchemaVersion; ++v) {
      // With kSchemaVersion 1, a database at version 0 runs entry 0 only, and one at version 1
      // runs none.
      const std::string_view migration = kMigrations[v];
      size_t from = 0;
      while (from < migration.size()) {
        // A final statement with no ';' ends at the string's end, because npos is clamped to
        // size().
        const size_t end = std::min(migration.find(';', from), migration.size());
        const std::string statement(migration.substr(from, end - from));
        // An empty or all-space piece, such as one between two adjacent ';', is not sent.
        if (statement.find_first_not_of(' ') != std::string::npos) db_->Run(statement.c_str());
        from = end + 1;
      }
    }
    db_->Run("UPDATE tarvek_schema SET version = $1", Params().Add(int64_t{kSchemaVersion}));
    // Committing also releases the schema lock.
    db_->Run("COMMIT");
  } catch (...) {
    db_->Abandon();
    throw;
  }
}

PostgresRecordStore::~PostgresRecordStore() = default;

// Seventeen parameters in column order; an absent serial becomes SQL NULL. The single INSERT runs
// outside an explicit transaction, so it commits on its own.
void PostgresRecordStore::Record(const UnitRecord& r) {
  Params p;
  p.Add(r.station).Add(int64_t{r.unit}).Add(r.port).Add(r.unitIdentity).Add(r.operation);
  p.Add(std::string(OutcomeResultWord(r.result))).Add(r.text).Add(r.timeStart).Add(r.timeEnd);
  p.Add(r.timeEndEpoch);
  if (r.serial) {
    p.Add(int64_t{*r.serial});
  } else {
    p.Null();
  }
  p.Add(r.job.name).Add(DigestText(r.job.digest)).Add(r.chip).Add(int64_t{r.flashChk16});
  p.Add(int64_t{r.flashSum16}).Add(int64_t{r.chipAcc32});
  db_->Run(
      "INSERT INTO outcomes (station, unit, port, unit_identity, operation, result, text,"
      " time_start, time_end, time_end_epoch, serial, job, job_digest, chip, flash_chk16,"
      " flash_sum16, chip_acc32) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,"
      "$17)",
      p);
}

std::optional<SerialConflict> PostgresRecordStore::HandOut(const SerialClaim& claim) {
  // The same digest text is stored in each range row and used as the lock key.
  const std::string digest = DigestText(claim.job.digest);
  db_->Run("BEGIN");
  try {
    // Stations handing out numbers of the same job wait for each other here until COMMIT.
    db_->Run("SELECT pg_advisory_xact_lock(hashtext($1), $2::bigint::integer)",
             Params().Add(digest).Add(int64_t{static_cast<int32_t>(claim.snAddress)}));
    // Ranges that end below the claim's first number can meet none of its numbers.
    const auto rows = db_->Run(
        "SELECT first, stride, count FROM serial_ranges WHERE job_digest = $1 AND sn_address = $2"
        " AND (last IS NULL OR last >= $3)",
        Params().Add(digest).Add(int64_t{claim.snAddress}).Add(static_cast<int64_t>(claim.first)));
    // NULL first or stride values read as 0. A NULL count leaves r.count empty, as the row stores
    // it.
    std::vector<SerialRange> held;
    for (const auto& row : rows) {
      SerialRange r;
      r.first = std::strtoull(row.at(0).value_or("0").c_str(), nullptr, 10);
      r.stride = std::strtoull(row.at(1).value_or("0").c_str(), nullptr, 10);
      if (row.at(2)) r.count = std::strtoull(row.at(2)->c_str(), nullptr, 10);
      held.push_back(r);
    }
    // On a conflict nothing is written, and the rollback also releases the lock.
    if (const auto conflict = CheckClaim(held, claim.shape, claim.first)) {
      db_->Run("ROLLBACK");
      return conflict;
    }
    // The ranges are indexed together with shape.units, so each row records the unit its range
    // belongs to.
    const std::vector<SerialRange> ranges = claim.shape.At(claim.first);
    for (size_t k = 0; k < ranges.size(); ++k) {
      Params p;
      p.Add(digest).Add(claim.job.name).Add(int64_t{claim.snAddress});
      p.Add(static_cast<int64_t>(ranges[k].first)).Add(static_cast<int64_t>(ranges[k].stride));
      if (ranges[k].count) {
        p.Add(static_cast<int64_t>(*ranges[k].count));
      } else {
        p.Null();
      }
      p.Add(claim.kind).Add(claim.station).Add(int64_t{claim.shape.units[k].unit}).Add(claim.time);
      // When Last() gives no value, last is NULL, and the lookup's "last IS NULL" condition then
      // makes this row part of every later check for the same job and address.
      if (const auto last = ranges[k].Last()) {
        p.Add(static_cast<int64_t>(*last));
      } else {
        p.Null();
      }
      db_->Run(
          "INSERT INTO serial_ranges (job_digest, job, sn_address, first, stride, count, kind,"
          " station, unit, time, last) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
          p);
    }
    db_->Run("COMMIT");
    return std::nullopt;
  } catch (...) {
    // Any failure, a lost connection included, ends the transaction, so no partial set of ranges
    // is committed.
    db_->Abandon();
    throw;
  }
}

// Each filter takes its parameter number from p.Count() right after its Add, so the numbers follow
// the order of the filters. With serial and result set, serial is $1 and result is $2.
std::vector<UnitRecord> PostgresRecordStore::Query(const RecordQuery& q) {
  Params p;
  std::string sql =
      "SELECT station, unit, port, unit_identity, operation, result, text, time_start, time_end,"
      " time_end_epoch, serial, job, job_digest, chip, flash_chk16, flash_sum16, chip_acc32"
      " FROM outcomes WHERE TRUE";
  if (q.serial) {
    p.Add(int64_t{*q.serial});
    sql += " AND serial = $" + std::to_string(p.Count());
  }
  if (q.since) {
    p.Add(*q.since);
    sql += " AND time_end_epoch >= $" + std::to_string(p.Count());
  }
  if (q.result) {
    p.Add(*q.result);
    sql += " AND result = $" + std::to_string(p.Count());
  }
  // Ordering by id returns the rows in the order they were inserted.
  sql += " ORDER BY id";
  const auto rows = db_->Run(sql.c_str(), p);
  std::vector<UnitRecord> records;
  for (const auto& row : rows) {
    // A NULL text column reads as "", and a NULL number as 0.
    const auto text = [&](size_t c) { return row.at(c).value_or(""); };
    const auto number = [&](size_t c) { return std::strtoll(text(c).c_str(), nullptr, 10); };
    UnitRecord r;
    r.station = text(0);
    r.unit = static_cast<int>(number(1));
    r.port = text(2);
    r.unitIdentity = text(3);
    r.operation = text(4);
    r.result = OutcomeFromResultWord(text(5));
    r.text = text(6);
    r.timeStart = text(7);
    r.timeEnd = text(8);
    r.timeEndEpoch = number(9);
    // Only serial keeps NULL apart from zero; the schema marks the other columns NOT NULL.
    if (row.at(10)) r.serial = static_cast<uint32_t>(number(10));
    r.job.name = text(11);
    // The inverse of DigestText.
    r.job.digest = std::strtoull(text(12).c_str(), nullptr, 16);
    r.chip = text(13);
    r.flashChk16 = static_cast<uint16_t>(number(14));
    r.flashSum16 = static_cast<uint16_t>(number(15));
    r.chipAcc32 = static_cast<uint32_t>(number(16));
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace tarvek
