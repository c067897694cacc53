#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "station/serial_ranges.h"
#include "station/unit_record.h"

namespace tarvek {

// A records database that cannot be opened, read or written; the text says which and why.
class RecordStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which records a query returns (all that match every given condition), oldest first.
struct RecordQuery {
  std::optional<uint32_t> serial;
  std::optional<int64_t> since;  // seconds since 1970: records that ended then or later
  std::optional<std::string> result;
};

// The serial numbers one run is about to hand out, for the ledger.
struct SerialClaim {
  std::string station;
  JobIdentity job;
  uint32_t snAddress = 0;
  // "on-line" (each unit's number) or "off-line" (each unit's start and stride, open-ended).
  std::string kind;
  SerialClaimShape shape;
  uint64_t first = 0;
  std::string time;
};

// Where every unit record goes and where the serial-number ledger lives: an SQLite file in the
// station folder, or a PostgreSQL database a line's stations share. Every call is its own
// transaction; a failure raises RecordStoreError and leaves what was committed as it was.
class RecordStore : public UnitRecordSink {
 public:
  // Where the store is, for messages (a file path, or the database without its password).
  virtual std::string Where() const = 0;
  // Records the claim's numbers, unless one of them is already held for the same job (the same
  // digest and serial-number address): then nothing is recorded and the conflict says from which
  // first number the claim would be free. The check and the record are one transaction, so two
  // stations claiming at once never both get a number.
  virtual std::optional<SerialConflict> HandOut(const SerialClaim& claim) = 0;
  virtual std::vector<UnitRecord> Query(const RecordQuery& query) = 0;
};

// Keeps no records and hands out no serial numbers: a bench or a lab station's choice.
inline constexpr const char* kRecordsOff = "off";
// The station folder's records file.
inline constexpr const char* kRecordsFileName = "records.sqlite";
// The station folder's settings file naming a shared database ("records = postgresql://...").
inline constexpr const char* kRecordsSettingsFileName = "records.conf";

// Opens `location` ("postgresql://..." or "postgres://...", or an SQLite file path), creating or
// upgrading its tables. Raises RecordStoreError.
std::unique_ptr<RecordStore> OpenRecordStore(const std::string& location);

// Where the station's records go: `given` when set (the command line's --records), else the
// "records" line of the station folder's records.conf, else records.sqlite in the folder.
// A settings file that cannot be read or holds no such line raises RecordStoreError.
std::string RecordsLocation(const std::string& stationFolder, const std::string& given);

}  // namespace tarvek
