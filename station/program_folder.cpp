/*
 * Works out where the program and the station's files live, and splits the window's command line
 * into an optional --app-dir folder and the remaining parameters. Every folder it returns ends in
 * '/', so callers can append file names directly.
 */
#include "station/program_folder.h"

#include <filesystem>
#include <system_error>

#include "files/flash_driver.h"
#include "serial/connection_file.h"

namespace tarvek {

namespace {

namespace fs = std::filesystem;

// An empty folder becomes "/", because a slash is added whenever the last character is not one.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The error_code overload turns a path that cannot be checked into false instead of an exception.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

std::string ProgramFolder(const std::optional<std::string>& given) {
  if (given) return WithSlash(*given);
  std::error_code error;
  // If the link cannot be read, the error_code overload yields an empty path, its parent is empty
  // too, and the result is "/".
  return WithSlash(fs::read_symlink("/proc/self/exe", error).parent_path().string());
}

std::string StationFolder(const std::optional<std::string>& given, const std::string& programFolder,
                          const std::string& systemFolder) {
  if (given) return WithSlash(*given);
  const fs::path program(programFolder);
  // The driver file's parent path is tested, so a folder that holds only the driver folder still
  // counts as portable.
  const bool portable = Exists(program / kConnectionFileName) ||
                        Exists(program / fs::path(kDriverFileName).parent_path());
  // The system folder wins only when the program folder is not portable; if neither test passes,
  // the program folder is returned anyway.
  if (!portable && Exists(systemFolder)) return WithSlash(systemFolder);
  return WithSlash(programFolder);
}

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  WindowCommandLine line;
  for (size_t k = 0; k < arguments.size(); ++k) {
    if (arguments[k] != "--app-dir") {
      line.parameters.push_back(arguments[k]);
      continue;
    }
    // A missing or empty value stops the parse at once, keeping only the parameters gathered so
    // far; a repeated --app-dir keeps the last folder.
    if (k + 1 >= arguments.size() || arguments[k + 1].empty()) {
      line.error = "--app-dir needs a folder";
      return line;
    }
    line.appDir = arguments[++k];
  }
  return line;
}

}  // namespace tarvek
