#include "station/station_settings.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/file_io.h"

namespace tarvek {

namespace {

constexpr std::string_view kVerifyByChecksumKey = "VerifyByChecksum";
constexpr std::string_view kHeader = "; TarvekIFN station settings\n[Station]\n";
// A settings file is a few lines; anything this long is not one.
constexpr uint64_t kMaxFileSize = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Calls `line(number, text)` for every line of `text`, numbered from 1, without its LF. A CR
// before the LF stays with the line: the readers trim it, and the writer gives back a line it does
// not own exactly as it found it.
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view current = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line(++number, current);
  }
}

// The key of a "Key=Value" line; nothing for a comment, a bracketed heading or a line without '='.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::string_view trimmed = Trimmed(line);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[') {
    return std::nullopt;
  }
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trimmed(trimmed.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) {
  return Trimmed(line.substr(line.find('=') + 1));
}

std::string VerifyLine(const StationSettings& settings) {
  return StrPrintf("%s=%d", std::string(kVerifyByChecksumKey).c_str(),
                   settings.verifyByChecksum ? 1 : 0);
}

std::string FileOf(const std::string& folder) {
  return folder + kStationSettingsFileName;
}

}  // namespace

StationSettingsText ParseStationSettings(std::string_view text) {
  StationSettingsText read;
  ForEachLine(text, [&read](int number, std::string_view line) {
    if (KeyOf(line) != kVerifyByChecksumKey) return;
    const std::string_view value = ValueOf(line);
    if (value == "1" || value == "0") {
      read.settings.verifyByChecksum = value == "1";
      return;
    }
    read.problems.push_back(
        StrPrintf("%s line %d: %s is 0 or 1, not \"%s\"; the verify reads every block back",
                  kStationSettingsFileName, number, std::string(kVerifyByChecksumKey).c_str(),
                  std::string(value).c_str()));
    read.settings.verifyByChecksum = false;
  });
  return read;
}

std::string StationSettingsFileText(std::string_view text, const StationSettings& settings) {
  std::string out;
  bool written = false;
  ForEachLine(text, [&](int, std::string_view line) {
    if (KeyOf(line) == kVerifyByChecksumKey) {
      // One entry is enough; a second one would only be read over the first.
      if (written) return;
      out += VerifyLine(settings);
      written = true;
    } else {
      out += line;
    }
    out += '\n';
  });
  if (out.empty()) out = kHeader;
  if (!written) out += VerifyLine(settings) + '\n';
  return out;
}

StationSettingsText ReadStationSettings(const std::string& folder) {
  const std::string path = FileOf(folder);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  const auto text = ReadRegularFile(path, kMaxFileSize);
  if (!text) {
    throw FileError(
        StrPrintf("Cannot read file \"%s\": not a station settings file", path.c_str()));
  }
  return ParseStationSettings(*text);
}

void WriteStationSettings(const std::string& folder, const StationSettings& settings) {
  const std::string path = FileOf(folder);
  std::error_code error;
  std::string earlier;
  if (std::filesystem::exists(path, error)) {
    const auto text = ReadRegularFile(path, kMaxFileSize);
    if (!text) {
      throw FileError(
          StrPrintf("Cannot write file \"%s\": not a station settings file", path.c_str()));
    }
    earlier = *text;
  }
  WriteWholeFile(path, StationSettingsFileText(earlier, settings));
}

}  // namespace tarvek
