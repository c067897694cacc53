#include "station/program_folder.h"

#include <filesystem>
#include <system_error>

namespace tarvek {

std::string ProgramFolder(const std::optional<std::string>& given) {
  std::string folder;
  if (given) {
    folder = *given;
  } else {
    std::error_code error;
    folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace tarvek
