#pragma once

#include <string>

// The control for the window's event-loop stalls: a process whose event loop runs nothing but the
// same 1 ms timer, alongside the window on the same machine. What it suffers is what any event
// loop there suffers at that moment (the CPUs taken by the simulator and the serial threads, a
// host that stops the machine), so the window's stalls can be read against it.

// Runs the bare loop until SIGTERM, then writes its gaps to `path`, one "end late" pair a line.
int RunBareLoop(const char* programName, const std::string& path);
