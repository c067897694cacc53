#pragma once

#include <memory>
#include <string>

#include "station/record_store.h"

namespace tarvek {

// The records and the ledger of a line in one PostgreSQL database its stations share. libpq is
// loaded when a station first names such a database, so a station that keeps its records in its
// own file needs neither the library nor a server.
class PostgresRecordStore : public RecordStore {
 public:
  // Connects (`url` as libpq takes it: "postgresql://user@host:port/db?...") and creates or
  // upgrades the tables.
  explicit PostgresRecordStore(const std::string& url);
  ~PostgresRecordStore() override;
  PostgresRecordStore(const PostgresRecordStore&) = delete;
  PostgresRecordStore& operator=(const PostgresRecordStore&) = delete;

  std::string Where() const override { return where_; }
  void Record(const UnitRecord& record) override;
  std::optional<SerialConflict> HandOut(const SerialClaim& claim) override;
  std::vector<UnitRecord> Query(const RecordQuery& query) override;

  static constexpr int kSchemaVersion = 1;

 private:
  class Connection;
  std::string where_;
  std::unique_ptr<Connection> db_;
};

// The URL with any password taken out, for messages and logs.
std::string WithoutPassword(const std::string& url);

}  // namespace tarvek
