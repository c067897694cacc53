#pragma once

#include "sim/tool/unique_fd.h"

namespace tarvek::sim::tool {

// SIGINT and SIGTERM as a readable descriptor (signalfd): they are blocked for the process from
// construction on, so they end the poll loop instead of the program. SIGPIPE is ignored, so a
// reader of standard output that goes away does not end the simulator.
class StopSignals {
 public:
  // Throws std::system_error when the descriptor cannot be made.
  StopSignals();
  int Fd() const { return fd_.Get(); }
  // True when a stop signal came (consumes it).
  bool Take();

 private:
  UniqueFd fd_;
};

}  // namespace tarvek::sim::tool
