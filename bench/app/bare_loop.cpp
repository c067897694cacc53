/*
 * Runs a Qt event loop whose only work is a precise 1 ms timer and records, for each timeout, how
 * much later it came than the last one plus the interval. SIGTERM makes the loop quit, then the
 * gaps are written to `path`, and the exit status tells whether that write succeeded.
 */
#include "bench/app/bare_loop.h"

#include "bench/app/loop_gaps.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <vector>

namespace {

constexpr int kProbeIntervalMs = 1;

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

int RunBareLoop(const char* programName, const std::string& path) {
  // SIGTERM arrives as a readable descriptor, so the loop ends between two timeouts.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM must be blocked before signalfd is made, or its default action would end the process
  // before termFd ever became readable.
  if (sigprocmask(SIG_BLOCK, &term, nullptr) != 0) return 1;
  const int termFd = signalfd(-1, &term, SFD_CLOEXEC | SFD_NONBLOCK);
  if (termFd < 0) return 1;

  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  QCoreApplication app(argc, argv);
  std::vector<LoopGap> gaps;
  gaps.reserve(1 << 16);
  int64_t last = Now();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(kProbeIntervalMs);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t now = Now();
    // A timeout 3.5 ms after the last records 2.5 ms late; one that comes early records 0, never a
    // negative lateness.
    gaps.push_back({now, std::max<int64_t>(0, now - last - int64_t{kProbeIntervalMs} * 1000000)});
    last = now;
  });
  QSocketNotifier ending(termFd, QSocketNotifier::Read);
  QObject::connect(&ending, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  probe.start();
  app.exec();
  probe.stop();
  ::close(termFd);

  return WriteLoopGaps(path, gaps) ? 0 : 1;
}
