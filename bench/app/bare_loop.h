#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The control for the window's event-loop stalls: a process whose event loop runs nothing but the
// same 1 ms timer, alongside the window on the same machine. What it suffers is what any event
// loop there suffers at that moment (the CPUs taken by the simulator and the serial threads, a
// host that stops the machine), so the window's stalls can be read against it.

struct LoopGap {
  int64_t endMonotonicNs;  // when the late timeout came
  int64_t lateNs;          // by how much it was later than the one before plus its interval
};

// Runs the bare loop until SIGTERM, then writes its gaps to `path`, one "end late" pair a line.
int RunBareLoop(const char* programName, const std::string& path);

// The gaps a bare loop wrote; empty when the file is missing or unreadable.
std::vector<LoopGap> ReadLoopGaps(const std::string& path);
