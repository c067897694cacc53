/*
 * Fills the unit list from the settings file when the program's folder has one, otherwise from a
 * scan of the system's ports, then caps the unit count.
 */
#include "serial/connection_settings.h"

#include <algorithm>
#include <filesystem>

#include "serial/connection_file.h"

namespace tarvek {

void LoadConnectionSettings(const PortSources& sources, PortList& box, int& unitCount,
                            const CommTable& comms) {
  const std::filesystem::path file = std::filesystem::path(sources.appDir) / kConnectionFileName;
  std::error_code error;
  // A failed existence check counts as no file, so the port scan runs instead of an exception
  // being raised.
  if (std::filesystem::exists(file, error)) {
    ReadConnectionFile(file.string(), box, unitCount, comms);
  } else {
    ListSerialPorts(sources.devices, box, unitCount);
  }
  unitCount = std::min(unitCount, kMaxUnits);
}

}  // namespace tarvek
