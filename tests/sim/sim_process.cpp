/*
 * Runs the unit simulator as a child process for tests and talks to it in two ways. SimProcess
 * spawns it with pipes on stdin and stdout, collects the device paths it prints before "ready",
 * then queries per-unit frame counts by writing a command line and waiting for the matching answer
 * line. Every wait is bounded by kHangGuard and ends in an exception. PortClient opens one of
 * those devices as a raw serial port and reads whole frames, cutting the stream with FramesEnd and
 * keeping the bytes past the cut for the next read.
 */
#include "tests/sim/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

#include "link/frame.h"
#include "link/little_endian.h"
#include "sim/frame_splitter.h"

// Passed to posix_spawn so the simulator inherits the test's environment.
extern char** environ;

namespace tarvek::sim::testing {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline After(std::chrono::milliseconds span) {
  return std::chrono::steady_clock::now() + span;
}

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Clamped at zero because poll with a negative timeout would wait without limit.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is there within the deadline; false when nothing came in time or the end came.
bool ReadSome(int fd, std::vector<uint8_t>& into, Deadline deadline) {
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0) return false;
  uint8_t buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.insert(into.end(), buffer, buffer + n);
  return true;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
  int inputPipe[2];
  int outputPipe[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child stdin
  // and stdout copies without that flag.
  if (::pipe2(inputPipe, O_CLOEXEC) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  // argv[0] is the simulator path itself; argStrings must outlive the spawn because argv points
  // into it.
  std::vector<std::string> argStrings{TARVEK_UNIT_SIM_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, TARVEK_UNIT_SIM_PATH, &actions, nullptr, argv.data(), environ);
  // The child's ends are closed in the parent, so a read on output_ sees end of file once the
  // simulator exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(inputPipe[0]);
  ::close(outputPipe[1]);
  input_ = inputPipe[1];
  output_ = outputPipe[0];
  // The destructor does not run when a constructor throws, so everything opened is closed here.
  if (spawned != 0) {
    pid_ = -1;
    ::close(input_);
    ::close(output_);
    throw std::runtime_error("cannot start " + std::string(TARVEK_UNIT_SIM_PATH));
  }

  // For the same reason, a child that never says "ready" is killed and reaped before the exception
  // is rethrown.
  try {
    ReadDevicePaths();
  } catch (...) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(input_);
    ::close(output_);
    throw;
  }
}

// Consumes whole lines until "ready". From each line containing ": " it keeps the text after it as
// a device path, so "unit 0: X" yields "X".
void SimProcess::ReadDevicePaths() {
  std::vector<uint8_t> text;
  const Deadline deadline = After(kHangGuard);
  while (true) {
    const auto newline = std::find(text.begin(), text.end(), '\n');
    if (newline == text.end()) {
      if (!ReadSome(output_, text, deadline))
        throw std::runtime_error("no \"ready\" from simulator");
      continue;
    }
    const std::string line(text.begin(), newline);
    text.erase(text.begin(), newline + 1);
    if (line == "ready") break;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) devicePaths_.push_back(line.substr(colon + 2));
  }
}

SimProcess::~SimProcess() {
  // pid_ is -1 once WaitForExit has reaped the child, so the child is not signalled twice.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
}

// pending_ keeps partial lines between calls; complete lines without the prefix are dropped.
std::string SimProcess::ReadLineStartingWith(std::string_view prefix) {
  const Deadline deadline = After(kHangGuard);
  while (true) {
    const auto newline = std::find(pending_.begin(), pending_.end(), '\n');
    if (newline == pending_.end()) {
      if (!ReadSome(output_, pending_, deadline)) {
        throw std::runtime_error("no line \"" + std::string(prefix) + "\" from the simulator");
      }
      continue;
    }
    std::string line(pending_.begin(), newline);
    pending_.erase(pending_.begin(), newline + 1);
    if (line.starts_with(prefix)) return line;
  }
}

UnitTraffic SimProcess::Traffic(int unit) {
  const std::string prefix = "frames " + std::to_string(unit) + ":";
  // For unit 2, this writes "frames 2" and waits for a line starting with "frames 2:", followed by
  // taken, sent and held counts.
  WriteInput(prefix.substr(0, prefix.size() - 1) + "\n");
  const std::string line = ReadLineStartingWith(prefix);
  UnitTraffic traffic;
  unsigned long long sent = 0;
  int held = 0;
  if (std::sscanf(line.c_str() + prefix.size(), " taken %u, sent %llu, held %d", &traffic.taken,
                  &sent, &held) != 3) {
    throw std::runtime_error("unexpected line from the simulator: " + line);
  }
  traffic.sent = sent;
  traffic.held = held != 0;
  return traffic;
}

// Asks again and again, without pausing, until the unit has taken at least the given number of
// frames or the guard elapses.
UnitTraffic SimProcess::TrafficOnceTaken(int unit, uint32_t frames) {
  const Deadline deadline = After(kHangGuard);
  while (true) {
    const UnitTraffic traffic = Traffic(unit);
    if (traffic.taken >= frames) return traffic;
    if (MillisecondsLeft(deadline) == 0) {
      throw std::runtime_error("unit " + std::to_string(unit) + " took only " +
                               std::to_string(traffic.taken) + " frames");
    }
  }
}

void SimProcess::WriteInput(std::string_view text) {
  if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to the simulator's input");
  }
}

int SimProcess::WaitForExit(int signal) {
  if (pid_ <= 0) throw std::runtime_error("the simulator has already ended");
  // A zero signal only waits for an exit that is already under way.
  if (signal != 0) ::kill(pid_, signal);
  const Deadline deadline = After(kHangGuard);
  int status = 0;
  // Polls every 5 ms instead of blocking, so a stuck simulator fails the test after kHangGuard.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (MillisecondsLeft(deadline) == 0) throw std::runtime_error("the simulator did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return status;
}

// O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK makes writes return
// EAGAIN instead of blocking, which Write handles with poll.
PortClient::PortClient(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  termios settings{};
  ::tcgetattr(fd_, &settings);
  ::cfmakeraw(&settings);
  // Raw mode with the receiver on, modem lines ignored and two stop bits, at 1,000,000 baud.
  settings.c_cflag |= CLOCAL | CREAD | CSTOPB;
  ::cfsetspeed(&settings, B1000000);
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) throw std::runtime_error("cannot set " + path);
}

PortClient::~PortClient() {
  ::close(fd_);
}

void PortClient::Write(std::span<const uint8_t> bytes) {
  const Deadline deadline = After(kHangGuard);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<size_t>(n));
      continue;
    }
    // EAGAIN or a zero-byte write falls through to waiting until the port accepts more or the
    // guard runs out.
    if (n < 0 && errno != EAGAIN) throw std::runtime_error("write to the port failed");
    pollfd pfd{fd_, POLLOUT, 0};
    if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0) {
      throw std::runtime_error("the port takes no more bytes");
    }
  }
}

std::vector<uint8_t> PortClient::ReadUntil(
    const std::function<bool(std::span<const uint8_t>)>& done) {
  // Starts from bytes left over by an earlier ReadFrames. Reading stops once done accepts the
  // stream or nothing arrives before the guard, so the result may not satisfy done.
  std::vector<uint8_t> stream = std::exchange(surplus_, {});
  const Deadline deadline = After(kHangGuard);
  while (!done(stream) && ReadSome(fd_, stream, deadline)) {
  }
  return stream;
}

std::vector<uint8_t> PortClient::ReadFrames(size_t frames) {
  std::vector<uint8_t> stream = ReadUntil(
      [frames](std::span<const uint8_t> seen) { return FramesEnd(seen, frames).has_value(); });
  // Bytes after the last wanted frame are kept for the next read; when the frames never complete,
  // everything read is returned and nothing is kept.
  if (const auto end = FramesEnd(stream, frames)) {
    surplus_.assign(stream.begin() + static_cast<std::ptrdiff_t>(*end), stream.end());
    stream.resize(*end);
  }
  return stream;
}

// Collects every byte that arrives within the window, on top of any surplus, and stops early only
// when the port reports end of file.
std::vector<uint8_t> PortClient::ReadFor(std::chrono::milliseconds window) {
  std::vector<uint8_t> stream = std::exchange(surplus_, {});
  const Deadline deadline = After(window);
  while (ReadSome(fd_, stream, deadline)) {
  }
  return stream;
}

// Frames are cut as the unit's receiver cuts them: a run of END bytes opens a frame at its last
// byte, and the next END closes it.
std::optional<size_t> FramesEnd(std::span<const uint8_t> stream, size_t frames) {
  size_t at = 0;
  // Noise before the first END is skipped, and a closing END is not reused to open the next frame;
  // for C0 C0 01 C0 and one frame, the end is 4.
  for (size_t found = 0; found < frames; ++found) {
    while (at < stream.size() && stream[at] != kFrameEnd) ++at;
    while (at + 1 < stream.size() && stream[at + 1] == kFrameEnd) ++at;
    if (at >= stream.size()) return std::nullopt;
    ++at;
    while (at < stream.size() && stream[at] != kFrameEnd) ++at;
    if (at >= stream.size()) return std::nullopt;
    ++at;
  }
  return at;
}

std::vector<std::vector<uint8_t>> DecodeFrames(std::span<const uint8_t> stream) {
  FrameSplitter splitter(kMaxFrameSize);
  splitter.Append(stream);
  std::vector<std::vector<uint8_t>> frames;
  while (auto frame = splitter.Next()) {
    // The buffer is sized to the encoded frame and then cut to the length DecodeFrame reports.
    std::vector<uint8_t> decoded(frame->size());
    size_t decodedLen = 0;
    size_t frameLen = frame->size();
    DecodeFrame(*frame, decoded, decodedLen, frameLen);
    decoded.resize(decodedLen);
    frames.push_back(std::move(decoded));
  }
  return frames;
}

std::string IdentityText(std::span<const uint8_t> reply) {
  // The text starts at byte 28, and its length comes from the packet's length field. A reply that
  // is too short or lacks kIdentityPrefix yields an empty string, and a length of 5 needs at least
  // 33 bytes.
  constexpr size_t kTextAt = 28;
  if (reply.size() < kTextAt ||
      !std::equal(kIdentityPrefix.begin(), kIdentityPrefix.end(), reply.begin())) {
    return "";
  }
  const size_t length = GetU16(reply, kPacketLengthOffset);
  if (reply.size() < kTextAt + length) return "";
  return std::string(reply.begin() + kTextAt,
                     reply.begin() + static_cast<std::ptrdiff_t>(kTextAt + length));
}

}  // namespace tarvek::sim::testing
