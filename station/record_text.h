#pragma once

#include <string>
#include <string_view>

#include "station/unit_record.h"

namespace tarvek {

// `text` as a JSON string, quotes included (UTF-8 passes as it is).
std::string JsonString(std::string_view text);

// One JSON object on one line, with the published field names: unit (1-10), port, unit_identity,
// operation, result, text, time_start, time_end, serial (a number or null), job; then station,
// chip, job_digest, flash_chk16, flash_sum16, chip_acc32.
std::string RecordJson(const UnitRecord& record);

// The same fields as a CSV line (RFC 4180 quoting), and the header line naming them.
std::string RecordCsvHeader();
std::string RecordCsv(const UnitRecord& record);

}  // namespace tarvek
