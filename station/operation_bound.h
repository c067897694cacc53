#pragma once

#include <chrono>

#include "station/station_state.h"
#include "station/unit_command.h"

namespace tarvek {

// The longest a command may reasonably take on a unit, for a program that must never wait for
// ever: every block the command moves, both ways at 1,000,000 baud with the flash's programming
// time, ten times over, and never less than 30 s. A unit's own time-out is reloaded by every
// block it sends, status reports included, so a unit that keeps talking without answering would
// otherwise hold the run open.
std::chrono::milliseconds OperationBound(UnitCommand command, const StationState& state);

}  // namespace tarvek
