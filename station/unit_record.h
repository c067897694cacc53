#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/unit_outcome.h"
#include "station/unit_command.h"

namespace tarvek {

// What a chip was programmed with: the file the operator loaded and a fingerprint of what the
// units write. Two loads of the same data for the same chip are the same job, whatever the files
// were called; the serial-number ledger keeps its numbers per job.
struct JobIdentity {
  // The project file's name, or the object files' names joined by " + "; empty before a load.
  std::string name;
  // Of the chip's name, the programmed main-flash bytes and the data-flash image.
  uint64_t digest = 0;
};

// One unit's ended operation: what the window's bar and log line show, as data every record reads.
struct UnitRecord {
  // The station's name (the host's unless set), for a ledger many stations share.
  std::string station;
  int unit = 0;  // 0..9
  std::string port;
  // The identification text of the unit's search reply; empty for a unit that was not found.
  std::string unitIdentity;
  // The command-line verb naming the operation: "auto", "blank", "erase", "program", "verify",
  // "bmi", "download", "eep", "read", "readeep", "readbmi", "checksum", "chipinfo", "readaddr",
  // "upgrade".
  std::string operation;
  UnitOutcome result = UnitOutcome::kNone;
  // The unit's last log line of the operation, as the window shows it after "Cn : ".
  std::string text;
  // Local times with their offsets (IsoTime), and the end in seconds since 1970 for queries.
  std::string timeStart;
  std::string timeEnd;
  int64_t timeEndEpoch = 0;
  // The on-line serial number the unit programmed.
  std::optional<uint32_t> serial;
  JobIdentity job;
  std::string chip;
  // Of what this unit programs (its serial number in place), and the whole chip's ACC32.
  uint16_t flashChk16 = 0;
  uint16_t flashSum16 = 0;
  uint32_t chipAcc32 = 0;
};

// The verb of a command, as above.
std::string_view OperationName(UnitCommand command);
inline constexpr std::string_view kUpgradeOperation = "upgrade";

// "2026-12-13T14:05:09+01:00": the local time with its offset from UTC.
std::string IsoTime(const std::tm& local);
// Seconds since 1970 (UTC) of a local time that carries its offset.
int64_t EpochSeconds(const std::tm& local);
// An ISO 8601 time as IsoTime writes it, with or without seconds, offset or "Z"; a time without
// an offset is local. Empty when the text is no such time.
std::optional<int64_t> ParseIsoTime(std::string_view text);

// Receives each unit record as its operation ends.
class UnitRecordSink {
 public:
  virtual ~UnitRecordSink() = default;
  virtual void Record(const UnitRecord& record) = 0;
};

}  // namespace tarvek
