#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tarvek::bench {

// A number field of /proc/self/status ("VmRSS:" in kB, "Threads:"); -1 when it is not there.
inline long StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name, 0) == 0)
      return std::strtol(line.c_str() + std::string(name).size() + 1, nullptr, 10);
  }
  return -1;
}

// The descriptors the process holds open.
inline int OpenDescriptors() {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace tarvek::bench
