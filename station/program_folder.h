#pragma once

#include <optional>
#include <string>

namespace tarvek {

// The folder the program's data files are looked up in: `given`, or the folder of the running
// program file (a symbolic link resolved to its target); with a trailing '/' either way.
std::string ProgramFolder(const std::optional<std::string>& given = std::nullopt);

}  // namespace tarvek
