/*
 * Chooses where unit records are kept and opens the matching store. OpenRecordStore picks
 * PostgreSQL for URL locations and SQLite for everything else. RecordsLocation resolves the
 * location in order: the given value, then the settings file in the station folder, then the
 * default records file.
 */
#include "station/record_store.h"

#include <fstream>

#include "station/postgres_record_store.h"
#include "station/sqlite_record_store.h"

namespace tarvek {

namespace {

bool IsPostgresUrl(const std::string& location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// Spaces, tabs and carriage returns are removed from both ends, which also handles CRLF files; an
// all-blank text gives "".
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::unique_ptr<RecordStore> OpenRecordStore(const std::string& location) {
  if (IsPostgresUrl(location)) return std::make_unique<PostgresRecordStore>(location);
  return std::make_unique<SqliteRecordStore>(location);
}

std::string RecordsLocation(const std::string& stationFolder, const std::string& given) {
  if (!given.empty()) return given;
  std::string folder = stationFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string settings = folder + kRecordsSettingsFileName;
  std::ifstream in(settings);
  // A settings file that is missing or cannot be opened means the default records file.
  if (!in) return folder + kRecordsFileName;
  std::string line;
  while (std::getline(in, line)) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const size_t equals = text.find('=');
    // The first line whose key is "records" decides; later ones are never read.
    if (equals != std::string::npos && Trimmed(text.substr(0, equals)) == "records") {
      const std::string value = Trimmed(text.substr(equals + 1));
      // An empty value ends the search and leads to the "names no records database" error.
      if (value.empty()) break;
      // A file named without its folder lies in the station folder.
      if (IsPostgresUrl(value) || value.front() == '/') return value;
      return folder + value;
    }
  }
  // bad() separates a read failure from simply reaching the end without a records line.
  if (in.bad()) throw RecordStoreError(settings + " cannot be read");
  throw RecordStoreError(settings + " names no records database (a line \"records = ...\")");
}

}  // namespace tarvek
