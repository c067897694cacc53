#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvek {

// The station folder an installed program uses: created by the package, writable by the
// operators (group dialout).
inline constexpr const char* kSystemStationFolder = "/var/lib/tarvek-ifn/";

// The folder of the running program file (a symbolic link resolved to its target), or `given`;
// with a trailing '/' either way.
std::string ProgramFolder(const std::optional<std::string>& given = std::nullopt);

// Where the station's files are looked up and written (ConfigZpg.ini, the driver folder, the
// firmware, the log configuration and logs, ResDW.Txt): `given` (--app-dir) when given; else
// `programFolder` when it holds ConfigZpg.ini or the driver folder (a portable copy, or a build
// tree set up for a demonstration); else `systemFolder` when it exists (an installed program in
// /usr/bin, whose own folder is neither the place for them nor writable); else `programFolder`.
// With a trailing '/'.
std::string StationFolder(const std::optional<std::string>& given, const std::string& programFolder,
                          const std::string& systemFolder = kSystemStationFolder);

// The window's command line without the program name: "--app-dir DIR" (anywhere) taken out, the
// rest left for the project and "OFF". `error` says what is wrong with a line that makes no sense.
struct WindowCommandLine {
  std::optional<std::string> appDir;
  std::vector<std::string> parameters;
  std::string error;
};
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

}  // namespace tarvek
