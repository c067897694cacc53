/*
 * Turns SIGINT and SIGTERM into reads from a signalfd, so a stop request shows up as a readable
 * descriptor in the poll loop instead of ending the process.
 */
#include "sim/tool/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvek::sim::tool {

StopSignals::StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // The signals have to be blocked, or their default action would end the process before the
  // descriptor could be read.
  if (::sigprocmask(SIG_BLOCK, &stop, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigprocmask");
  }
  fd_ = UniqueFd(::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd_.Valid()) throw std::system_error(errno, std::generic_category(), "signalfd");
  ::signal(SIGPIPE, SIG_IGN);
}

bool StopSignals::Take() {
  signalfd_siginfo info;
  bool stopped = false;
  while (::read(fd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stopped = true;
  return stopped;
}

}  // namespace tarvek::sim::tool
