/*
 * Runs a child program with its stdout and stderr on pipes, gathering both into strings while
 * polling against a deadline. The constructor spawns it in workDir. WaitForOutput reads until
 * stdout holds a given text, and Finish reads until both pipes close or the hang guard passes,
 * kills the child if a pipe is still open, and reaps it. The destructor kills and reaps a child
 * that Finish has not reaped.
 */
#include "tests/cli/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace tarvek::testing {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped to zero so an expired deadline makes poll return at once.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what `fd` holds to `text`; closes it at its end.
void Drain(int& fd, std::string& text) {
  char buffer[8192];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workDir) {
  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below still install
  // the write ends as its stdout and stderr.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // Copied so the non-const pointers posix_spawn takes point into strings this function owns.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (spawned != 0) {
    // Reset so the destructor never signals a process that was not started.
    pid_ = -1;
    throw std::runtime_error("cannot start " + args[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool ChildProcess::ReadSome(Clock::time_point deadline) {
  if (out_ < 0 && err_ < 0) return false;
  // poll ignores negative descriptors, so a pipe already closed by Drain is skipped.
  pollfd waits[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // On timeout or a poll error, reading goes on only while the deadline has not passed.
  if (::poll(waits, 2, MillisecondsLeft(deadline)) <= 0) return Clock::now() < deadline;
  if (waits[0].revents != 0) Drain(out_, outText_);
  if (waits[1].revents != 0) Drain(err_, errText_);
  return true;
}

bool ChildProcess::WaitForOutput(std::string_view text) {
  const auto deadline = Clock::now() + kHangGuard;
  while (outText_.find(text) == std::string::npos) {
    if (!ReadSome(deadline)) return false;
  }
  return true;
}

ChildProcess::Result ChildProcess::Finish() {
  const auto deadline = Clock::now() + kHangGuard;
  while (ReadSome(deadline)) {
  }
  if (pid_ > 0 && (out_ >= 0 || err_ >= 0)) ::kill(pid_, SIGKILL);  // past the hang guard
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
  pid_ = -1;
  Result result;
  // A death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = outText_;
  result.err = errText_;
  return result;
}

}  // namespace tarvek::testing
