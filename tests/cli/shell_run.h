#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace tarvek::testing {

struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

// Runs a shell command line in `dir`, both streams captured through files there.
inline ProcessResult ShellIn(const TempDir& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir.path().string() + "' && " + command + " >stdout.txt 2>stderr.txt";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.Read("stdout.txt"), dir.Read("stderr.txt")};
}

// The companion with `args` (a shell word list), run in `dir`.
inline ProcessResult CliIn(const TempDir& dir, const std::string& args) {
  return ShellIn(dir, std::string("'") + TARVEK_CLI_PATH + "' " + args);
}

}  // namespace tarvek::testing
