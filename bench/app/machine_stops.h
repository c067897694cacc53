#pragma once

#include <QElapsedTimer>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A thread's time spent ready to run without a CPU, in nanoseconds, from its scheduler statistics
// (an open /proc/thread-self/schedstat); 0 without them.
int64_t ReadyWaitNs(int schedstatFd);

// Witness threads, one held to each CPU, that do nothing but sleep a millisecond at a time and note
// when they woke late, less the time they sat ready while their CPU ran other threads. What is
// left is time that CPU stood still: a virtual machine's host that throttles or deschedules it
// stops the guest's threads, and no clock inside the guest shows that (a stopped thread's CPU
// clock runs on). The window's event-loop stalls that overlap such a stop of the CPU the GUI thread
// was on are not the program's doing.
class MachineStops {
 public:
  explicit MachineStops(const QElapsedTimer& clock);
  MachineStops(const MachineStops&) = delete;
  MachineStops& operator=(const MachineStops&) = delete;
  ~MachineStops() { End(); }

  // Forgets earlier stops and starts watching; End stops the witnesses and must come before
  // reading.
  void Begin();
  void End();

  // How much of (fromNs, toNs] `cpu` stood still; 0 for a CPU no witness watched.
  int64_t Within(int cpu, int64_t fromNs, int64_t toNs) const;
  int64_t LongestNs() const;
  int64_t CountOver(int64_t ns) const;

 private:
  struct Stop {
    int64_t fromNs;  // on the clock given to the constructor
    int64_t toNs;
  };
  struct Witness {
    std::thread thread;
    std::vector<Stop> stops;  // written by the witness only while it runs
  };

  void Watch(int cpu);

  const QElapsedTimer& clock_;
  std::atomic<bool> watching_{false};
  std::vector<Witness> witnesses_;  // by CPU number
};
