/*
 * Builds the host's connection settings text from a list of device paths and writes it into a
 * folder. The text is first written to a ".part" file beside the target and then renamed onto the
 * target's name, so the named file only ever appears whole.
 */
#include "sim/tool/connection_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tarvek::sim::tool {

std::string ConnectionFileText(const std::vector<std::string>& devicePaths) {
  // The host skips the first line unread, so it can say where the file came from.
  std::string text = "; written by tarvek-unit-sim for its simulated units\n[Connection]\n";
  text += "TOTDEV=" + std::to_string(devicePaths.size()) + "\n";
  for (size_t k = 0; k < devicePaths.size(); ++k) {
    // Units count from 1 in the keys, so two paths give TOTDEV=2, DEV1 and DEV2.
    text += "DEV" + std::to_string(k + 1) + "=" + devicePaths[k] + "\n";
  }
  return text;
}

std::string WriteConnectionFile(const std::string& folder,
                                const std::vector<std::string>& devicePaths) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(folder) / kConnectionFileName;
  const fs::path partial = fs::path(folder) / (std::string(kConnectionFileName) + ".part");
  std::error_code error;
  // A failure here is not reported on its own; a missing folder makes the open below fail, and
  // that throws.
  fs::create_directories(folder, error);
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << ConnectionFileText(devicePaths);
    out.close();
    // The stream is checked after close, so a failed final flush also counts as a failed write.
    if (!out) throw std::runtime_error("cannot write " + partial.string());
  }
  // The rename replaces any earlier file of that name in one step.
  fs::rename(partial, file, error);
  if (error) throw std::runtime_error("cannot write " + file.string() + ": " + error.message());
  return file.string();
}

}  // namespace tarvek::sim::tool
