#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/typed_number.h"
#include "serial/port_list.h"

namespace tarvek {

// The file name of the connection settings, in the program's folder.
inline constexpr const char* kConnectionFileName = "ConfigZpg.ini";

// Reads the hand-written connection settings. The first line is never examined; after the line
// "[Connection]" every line is matched in upper case: "TOTDEV=n" (n must be an integer, or
// IntegerConversionError is raised and reading stops there) and "DEVk=name" for unit k of 1..10,
// whose name is appended to `box` and becomes CommName of comms[k - 1]. Other lines, DEV lines
// with another unit number and lines without "=" are ignored. Afterwards `unitCount` is the number
// of entries and the box shows the last one (0 and nothing shown when there are none). Raises
// FileError when the file cannot be read.
void ReadConnectionFile(const std::string& path, PortList& box, int& unitCount,
                        const CommTable& comms);
// The same for the file's text.
void ReadConnectionText(std::string_view content, PortList& box, int& unitCount,
                        const CommTable& comms);

// The port name of a DEV line: the text after its first "=", without surrounding blanks. Windows
// port names ("com3") are case-insensitive and are upper-cased as the line is; device names and
// paths ("ttyUSB0", "/dev/ttyACM0") keep their case, without which they name nothing.
std::string PortNameOfLine(std::string_view line);

}  // namespace tarvek
