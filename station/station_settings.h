#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

// The station's own way of working, shared by every job it runs and kept in the station folder,
// never in a project: a project travels between lines, a line's habits do not.
inline constexpr const char* kStationSettingsFileName = "TarvekStation.ini";

struct StationSettings {
  // Auto Program and Verify compare the chip's own checksums over the programmed range instead of
  // reading every block back. Off unless the line chose it.
  bool verifyByChecksum = false;

  bool operator==(const StationSettings&) const = default;
};

// What a settings file held, with a line for every entry that could not be used (the entry then
// keeps its default; nothing else is lost).
struct StationSettingsText {
  StationSettings settings;
  std::vector<std::string> problems;
};

// Reads "Key=Value" lines; blank lines, lines starting with ';' or '#', bracketed headings and keys
// of other versions are passed over.
StationSettingsText ParseStationSettings(std::string_view text);
// `text` (an earlier file, possibly empty) with the entries of `settings` in place: every line it
// does not own is kept as it was, an entry missing from it is added.
std::string StationSettingsFileText(std::string_view text, const StationSettings& settings);

// The settings file of the station folder `folder` (with its trailing '/'): defaults when it does
// not exist. FileError when it cannot be read, or is no regular file of reasonable size.
StationSettingsText ReadStationSettings(const std::string& folder);
// Writes the settings into the file of `folder`, keeping whatever else it holds; the file is
// replaced only once completely written. FileError when it cannot be.
void WriteStationSettings(const std::string& folder, const StationSettings& settings);

}  // namespace tarvek
