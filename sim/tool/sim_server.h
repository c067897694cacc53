#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/tool/console_command.h"
#include "sim/tool/line_direction.h"
#include "sim/tool/open_watch.h"
#include "sim/tool/served_unit.h"
#include "sim/tool/stop_signals.h"
#include "sim/tool/tool_options.h"

namespace tarvek::sim::tool {

// Serves every unit of the command line from one thread: one poll over the stop signals, the
// watch on the ports' opens and closes, standard input and every unit's terminal, with a time-out
// that ends at the earliest moment any unit, the chip insertion or the exit time needs.
class SimServer {
 public:
  // Makes the terminals; throws std::system_error when the system refuses one.
  explicit SimServer(const ToolOptions& options);

  std::vector<std::string> DevicePaths() const;
  // Serves until SIGINT or SIGTERM, "quit" on standard input, or the exit time.
  void Run();

 private:
  void Poll(TimePoint now);
  void TakeWatchEvents();
  void TakeConsoleInput(TimePoint now);
  void RunConsoleCommand(const ConsoleCommand& command, TimePoint now);
  void InsertWhenDue(TimePoint now);
  std::optional<TimePoint> NextWake() const;

  StopSignals signals_;
  TimePoint start_;
  OpenWatch openWatch_;
  std::vector<std::unique_ptr<ServedUnit>> units_;
  std::vector<int> watchOfUnit_;

  uint32_t insertEveryMs_;
  std::optional<TimePoint> nextInsert_;
  std::optional<TimePoint> exitAt_;
  bool consoleOpen_ = true;
  std::string consoleLine_;
  bool stopping_ = false;
};

}  // namespace tarvek::sim::tool
