/*
 * Watches for times a CPU stood still, using one witness thread per online CPU that is pinned to
 * it and naps 1 ms at a time. A wake-up late by more than 0.5 ms, after subtracting run-queue
 * wait, is kept as a stop. Begin clears the lists and starts the witnesses, and End clears the
 * atomic flag and joins them. Within, LongestNs and CountOver then read the per-CPU lists, each of
 * which only its own witness writes.
 */
#include "bench/app/machine_stops.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t kSleepNs = 1000000;
// Waking up takes some tens of microseconds on any machine; only what is clearly more is a stop.
constexpr int64_t kNoticedNs = 500000;

}  // namespace

int64_t ReadyWaitNs(int schedstatFd) {
  char text[128];
  const ssize_t n = schedstatFd >= 0 ? ::pread(schedstatFd, text, sizeof text - 1, 0) : -1;
  // A missing descriptor, a failed read or an empty file all give 0, so the stop test then rests
  // on the clock alone.
  if (n <= 0) return 0;
  text[n] = '\0';
  long long running = 0;
  long long waiting = 0;
  // Of the schedstat fields, only the second one, the time spent waiting on a run queue, is used.
  return std::sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : 0;
}

MachineStops::MachineStops(const QElapsedTimer& clock)
    : clock_(clock), witnesses_(static_cast<size_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)))) {}

void MachineStops::Begin() {
  // Joining earlier witnesses first matters because assigning to a still-joinable std::thread
  // would terminate the program.
  End();
  watching_ = true;
  for (size_t cpu = 0; cpu < witnesses_.size(); ++cpu) {
    witnesses_[cpu].stops.clear();
    witnesses_[cpu].stops.reserve(4096);
    witnesses_[cpu].thread = std::thread([this, cpu] { Watch(static_cast<int>(cpu)); });
  }
}

void MachineStops::End() {
  watching_ = false;
  for (Witness& witness : witnesses_) {
    if (witness.thread.joinable()) witness.thread.join();
  }
}

void MachineStops::Watch(int cpu) {
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(cpu, &only);
  // A witness that cannot be held to its CPU would report another CPU's stops: it reports none.
  if (pthread_setaffinity_np(pthread_self(), sizeof only, &only) != 0) return;
  std::vector<Stop>& stops = witnesses_[static_cast<size_t>(cpu)].stops;
  const int schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  int64_t last = clock_.nsecsElapsed();
  int64_t lastWait = ReadyWaitNs(schedstat);
  const timespec nap{0, kSleepNs};
  while (watching_) {
    nanosleep(&nap, nullptr);
    const int64_t now = clock_.nsecsElapsed();
    const int64_t wait = ReadyWaitNs(schedstat);
    // For example, 3.2 ms between readings with 0.4 ms more run-queue wait gives 3.2 - 1 - 0.4 =
    // 1.8 ms stood. That is above 0.5 ms, so a stop ending now is recorded.
    const int64_t stood = now - last - kSleepNs - (wait - lastWait);
    if (stood > kNoticedNs) stops.push_back({now - stood, now});
    last = now;
    lastWait = wait;
  }
  if (schedstat >= 0) ::close(schedstat);
}

int64_t MachineStops::Within(int cpu, int64_t fromNs, int64_t toNs) const {
  if (cpu < 0 || static_cast<size_t>(cpu) >= witnesses_.size()) return 0;
  int64_t total = 0;
  for (const Stop& stop : witnesses_[static_cast<size_t>(cpu)].stops) {
    const int64_t from = std::max(fromNs, stop.fromNs);
    const int64_t to = std::min(toNs, stop.toNs);
    // Each stop is clipped to the asked window, so a stop from 10 to 20 ms asked about 15 to 30 ms
    // counts 5 ms.
    if (to > from) total += to - from;
  }
  return total;
}

int64_t MachineStops::LongestNs() const {
  int64_t longest = 0;
  for (const Witness& witness : witnesses_) {
    for (const Stop& stop : witness.stops) longest = std::max(longest, stop.toNs - stop.fromNs);
  }
  return longest;
}

int64_t MachineStops::CountOver(int64_t ns) const {
  int64_t count = 0;
  for (const Witness& witness : witnesses_) {
    count += std::count_if(witness.stops.begin(), witness.stops.end(),
                           [ns](const Stop& stop) { return stop.toNs - stop.fromNs > ns; });
  }
  return count;
}
