#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/tool/option_values.h"

namespace tarvek::sim::tool {

// A line typed on the simulator's standard input: "insert [UNITS]", "start [UNITS]",
// "remove [UNITS]", "serials [UNITS]", "chip [UNITS]", "frames [UNITS]" or "quit"; UNITS as on
// the command line, every unit when left out.
struct ConsoleCommand {
  enum class Verb { kInsert, kStart, kRemove, kQuit, kSerials, kChip, kFrames };
  Verb verb = Verb::kQuit;
  UnitSet units;
};

// The command of a line, or the reason it is none (for standard error). A blank line is no
// command and no error: both are empty.
struct ParsedConsoleLine {
  std::optional<ConsoleCommand> command;
  std::string error;
};
ParsedConsoleLine ParseConsoleLine(std::string_view line);

}  // namespace tarvek::sim::tool
