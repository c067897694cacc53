#pragma once

#include <memory>
#include <string>

#include "station/record_store.h"

struct sqlite3;

namespace tarvek {

// The records and the ledger in one SQLite file (write-ahead log: a killed program loses nothing
// it committed; several programs on one station may share the file).
class SqliteRecordStore : public RecordStore {
 public:
  // Opens or creates the file and brings its tables to the current schema version.
  explicit SqliteRecordStore(const std::string& path);
  ~SqliteRecordStore() override;
  SqliteRecordStore(const SqliteRecordStore&) = delete;
  SqliteRecordStore& operator=(const SqliteRecordStore&) = delete;

  std::string Where() const override { return path_; }
  void Record(const UnitRecord& record) override;
  std::optional<SerialConflict> HandOut(const SerialClaim& claim) override;
  std::vector<UnitRecord> Query(const RecordQuery& query) override;

  // The schema version this program writes; a file of a later version is refused.
  static constexpr int kSchemaVersion = 1;

 private:
  void Exec(const char* sql);
  [[noreturn]] void Fail(const std::string& what);

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace tarvek
