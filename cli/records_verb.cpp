/*
 * Prints the unit records in the station folder's database (or the one --records names) that match
 * the serial, since and result conditions, one per line as JSON, as CSV after a header, or as a
 * text line. A missing database file and any record store error are reported on standard error and
 * give the problems status.
 */
#include "cli/records_verb.h"

#include <cstdio>
#include <filesystem>

#include "cli/exit_status.h"
#include "core/str_printf.h"
#include "station/program_folder.h"
#include "station/record_store.h"
#include "station/record_text.h"

namespace tarvek::cli {

namespace {

// The unit is shown from 1, and the serial as eight hex digits or "-": unit 0 with serial 0x1234
// gives "C1 ... serial 0x00001234".
std::string TextLine(const UnitRecord& r) {
  const std::string serial = r.serial ? StrPrintf("0x%08x", *r.serial) : std::string("-");
  return StrPrintf("%s %s C%d %s %s %s serial %s job %s: %s", r.timeEnd.c_str(), r.station.c_str(),
                   r.unit + 1, r.port.c_str(), r.operation.c_str(), OutcomeResultWord(r.result),
                   serial.c_str(), r.job.name.c_str(), r.text.c_str());
}

}  // namespace

int RunRecordsVerb(const Arguments& args) {
  std::vector<UnitRecord> records;
  try {
    const std::string folder = StationFolder(args.AppDir, ProgramFolder());
    const std::string location = RecordsLocation(folder, args.Records);
    // A query makes no database: a station folder without one is the wrong folder, or a new one.
    const bool url = location.find("://") != std::string::npos;
    // A location containing "://" is not a file path, so it is not checked for on disk.
    if (!url && !std::filesystem::exists(location)) {
      std::fprintf(stderr, "tarvek-ifn-cli: no records database at %s\n", location.c_str());
      return kExitProblems;
    }
    const auto store = OpenRecordStore(location);
    records = store->Query(
        {.serial = args.QuerySerial, .since = args.QuerySince, .result = args.QueryResult});
  } catch (const RecordStoreError& error) {
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", error.what());
    return kExitProblems;
  }
  if (args.Csv) std::printf("%s\n", RecordCsvHeader().c_str());
  for (const UnitRecord& r : records) {
    // JSON takes precedence when both --json and --csv are given.
    const std::string line = args.Json ? RecordJson(r) : args.Csv ? RecordCsv(r) : TextLine(r);
    std::printf("%s\n", line.c_str());
  }
  // A failed flush, such as one into a closed pipe, turns the run into the problems status.
  return std::fflush(stdout) == 0 ? kExitOk : kExitProblems;
}

}  // namespace tarvek::cli
