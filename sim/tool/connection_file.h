#pragma once

#include <string>
#include <vector>

namespace tarvek::sim::tool {

inline constexpr const char* kConnectionFileName = "ConfigZpg.ini";

// The connection settings file that sends the host to the simulated units: a comment line,
// "[Connection]", "TOTDEV=N", then "DEVk=<device path>" for unit k, counted from 1.
std::string ConnectionFileText(const std::vector<std::string>& devicePaths);

// Writes it as `folder`/ConfigZpg.ini (making the folder when it is missing) and returns the
// file's path. The file is complete before it appears under its name. Throws
// std::runtime_error naming the file when it cannot be written.
std::string WriteConnectionFile(const std::string& folder,
                                const std::vector<std::string>& devicePaths);

}  // namespace tarvek::sim::tool
