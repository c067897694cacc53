#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek::testing {

// A program run as a child process in a folder of the test's, with both output streams read
// while it runs. Killed at the end if still running.
class ChildProcess {
 public:
  // Generous: only a broken program hangs a test this long; nothing is timed.
  static constexpr std::chrono::seconds kHangGuard{180};

  ChildProcess(const std::vector<std::string>& argv, const std::string& workDir);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Reads until standard output holds `text`; false when the streams ended first.
  bool WaitForOutput(std::string_view text);

  struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
  };
  // Reads both streams to their end and waits for the process.
  Result Finish();

 private:
  // Reads whatever either stream has within the deadline; false once both have ended.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outText_;
  std::string errText_;
};

}  // namespace tarvek::testing
