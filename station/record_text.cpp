/*
 * Renders a UnitRecord as one JSON object, or as one CSV row under a matching header. Both forms
 * list the same fields in the same order. The unit is written 1-based, the job digest as 16
 * lowercase hex digits, and the checksums as unsigned decimals. A record without a serial number
 * gets null in JSON and an empty field in CSV.
 */
#include "station/record_text.h"

#include "core/str_printf.h"

namespace tarvek {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += StrPrintf("\\u%04x", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

// Zero-padded to 16 digits: 0xAB gives "00000000000000ab".
std::string Hex64(uint64_t value) {
  return StrPrintf("%016llx", static_cast<unsigned long long>(value));
}

// A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled: a"b
// becomes "a""b".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string RecordJson(const UnitRecord& r) {
  // An absent serial becomes the bare JSON literal null, not a string.
  const std::string serial = r.serial ? StrPrintf("%u", *r.serial) : std::string("null");
  return StrPrintf(
      "{\"unit\":%d,\"port\":%s,\"unit_identity\":%s,\"operation\":%s,\"result\":%s,\"text\":%s,"
      "\"time_start\":%s,\"time_end\":%s,\"serial\":%s,\"job\":%s,\"station\":%s,\"chip\":%s,"
      "\"job_digest\":\"%s\",\"flash_chk16\":%u,\"flash_sum16\":%u,\"chip_acc32\":%u}",
      r.unit + 1, JsonString(r.port).c_str(), JsonString(r.unitIdentity).c_str(),
      JsonString(r.operation).c_str(), JsonString(OutcomeResultWord(r.result)).c_str(),
      JsonString(r.text).c_str(), JsonString(r.timeStart).c_str(), JsonString(r.timeEnd).c_str(),
      serial.c_str(), JsonString(r.job.name).c_str(), JsonString(r.station).c_str(),
      JsonString(r.chip).c_str(), Hex64(r.job.digest).c_str(), unsigned{r.flashChk16},
      unsigned{r.flashSum16}, r.chipAcc32);
}

// The column order must stay the same as the fields in RecordCsv.
std::string RecordCsvHeader() {
  return "unit,port,unit_identity,operation,result,text,time_start,time_end,serial,job,station,"
         "chip,job_digest,flash_chk16,flash_sum16,chip_acc32";
}

std::string RecordCsv(const UnitRecord& r) {
  // An absent serial leaves its CSV field empty.
  const std::string serial = r.serial ? StrPrintf("%u", *r.serial) : std::string();
  return StrPrintf("%d,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%u,%u,%u", r.unit + 1,
                   CsvField(r.port).c_str(), CsvField(r.unitIdentity).c_str(),
                   CsvField(r.operation).c_str(), CsvField(OutcomeResultWord(r.result)).c_str(),
                   CsvField(r.text).c_str(), r.timeStart.c_str(), r.timeEnd.c_str(), serial.c_str(),
                   CsvField(r.job.name).c_str(), CsvField(r.station).c_str(),
                   CsvField(r.chip).c_str(), Hex64(r.job.digest).c_str(), unsigned{r.flashChk16},
                   unsigned{r.flashSum16}, r.chipAcc32);
}

}  // namespace tarvek
