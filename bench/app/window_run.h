#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <string>

// The measuring side of window_bench: the window in a process of its own, so that its start-up
// and its memory are the program's alone and not the folder's, the simulator's or the image's.
struct WindowRunSetup {
  std::string dir;    // the program folder: connection settings, driver, firmware, image
  std::string image;  // the object file to program
  std::string chip;   // the catalogue chip selected before the load
  int units = 10;
  int timeoutSeconds = 110;  // the whole run, start-up included
  bool trace = false;        // times every dispatch of the event loop during the auto program
  // Started as main's first statement, and the monotonic clock read there.
  QElapsedTimer sinceMain;
  int64_t mainMonotonicNs = 0;
};

// The file in `WindowRunSetup::dir` where the window's event-loop gaps during the auto program go.
inline constexpr const char* kWindowGapsFile = "window-gaps.txt";

// Runs the window on `setup.dir`: start-up until the units are found, the chip, the file, one auto
// program on every unit. Prints the figures as one JSON object on a line of standard output, and
// returns 0 when every unit programmed.
int RunWindow(const char* programName, WindowRunSetup& setup);

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process of the machine.
int64_t MonotonicNs();
