#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The simulator executable seen from outside: a child process, and a host's end of its ports.
namespace tarvek::sim::testing {

// Generous bounds that only stop a broken simulator from hanging a test; nothing is timed.
inline constexpr std::chrono::milliseconds kHangGuard{20000};
// What a unit of the simulator tells of its link ("frames K: taken N, sent M, held H"): the frames
// it has taken from the host, the bytes it has sent, and whether a delayed reply is held back.
struct UnitTraffic {
  uint32_t taken = 0;
  uint64_t sent = 0;
  bool held = false;
};

// tarvek-unit-sim started with `args`, its standard output read up to "ready" and the device of
// each unit taken from the lines before it. Killed at the end if still running.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args);
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();

  const std::vector<std::string>& DevicePaths() const { return devicePaths_; }
  void WriteInput(std::string_view text);
  // The next line of standard output that starts with `prefix` (earlier ones are passed over).
  std::string ReadLineStartingWith(std::string_view prefix);
  // The link of unit `unit` (from 1) as the simulator tells it now.
  UnitTraffic Traffic(int unit);
  // Asks again until unit `unit` has taken `frames` frames from the host; the simulator has then
  // sent whatever they made the unit send. That a unit stays silent is proved this way: by its
  // own count once the frame is in, not by listening for a while.
  UnitTraffic TrafficOnceTaken(int unit, uint32_t frames);
  // Sends `signal` (0: none) and returns the wait status once the process has ended.
  int WaitForExit(int signal);

 private:
  void ReadDevicePaths();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::vector<std::string> devicePaths_;
  std::vector<uint8_t> pending_;  // read from standard output, not yet taken as a line
};

// A host's end of one unit's port: opened like the host opens it, raw, 1,000,000 baud 8N2.
// Bytes that a read brings beyond what it was asked for are kept for the next read, so a reply
// and the status reports behind it can arrive in one piece.
class PortClient {
 public:
  explicit PortClient(const std::string& path);
  PortClient(const PortClient&) = delete;
  PortClient& operator=(const PortClient&) = delete;
  ~PortClient();

  void Write(std::span<const uint8_t> bytes);
  // Reads until `done` holds for what has come, or the hang guard ends it; returns what came.
  std::vector<uint8_t> ReadUntil(const std::function<bool(std::span<const uint8_t>)>& done);
  // Reads until `frames` complete frames have come (END to END) and returns the bytes up to the
  // closing END of the last of them.
  std::vector<uint8_t> ReadFrames(size_t frames);
  // Everything that comes within `window`.
  std::vector<uint8_t> ReadFor(std::chrono::milliseconds window);

 private:
  int fd_ = -1;
  std::vector<uint8_t> surplus_;
};

// The length of the first `frames` complete frames of a stream, up to and including the closing
// END of the last; nothing when fewer have come.
std::optional<size_t> FramesEnd(std::span<const uint8_t> stream, size_t frames);

// Every frame in a byte stream, decoded (undecodable ones as empty).
std::vector<std::vector<uint8_t>> DecodeFrames(std::span<const uint8_t> stream);

// The text of an identification reply (decoded), or "" when it is none.
std::string IdentityText(std::span<const uint8_t> reply);

}  // namespace tarvek::sim::testing
