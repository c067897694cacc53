#pragma once

#include <string>

#include "serial/port_list.h"
#include "serial/serial_port_scan.h"

namespace tarvek {

// Where the connection settings come from: the program's folder (with its trailing separator) for
// the settings file, and the system's device tree for the scan.
struct PortSources {
  std::string appDir;
  DeviceTree devices;
};

// Fills the unit list and `unitCount` from the settings file when it exists, otherwise from the
// adapter ports of the system, and caps `unitCount` at 10. Errors of reading the file
// (FileError, IntegerConversionError) pass to the caller.
void LoadConnectionSettings(const PortSources& sources, PortList& box, int& unitCount,
                            const CommTable& comms);

}  // namespace tarvek
