#pragma once

#include "link/operation_context.h"

namespace tarvek {

// The owner calls SuperviseUnits every kSupervisionTickMs; nothing here keeps time itself.
inline constexpr int kSupervisionTickMs = 10;

// The link half of the 10 ms supervision tick, for every busy unit:
//  - its gauge moves on by one when UnitGaugeAuto is set;
//  - its reply budget UnitTimeout goes down by one per tick (so 500 is 5 s, and the 1000 that
//    every received chunk reloads is 10 s), and when it reaches 0 the operation ends as failed
//    with "命令执行操作超时！".
// Idle units are left alone: their budget is reloaded before it is used again. While any unit
// waits for the operator's answer to a question (UnitAsking), every unit stands still.
void SuperviseUnits(const OperationContext& ctx);

// A unit waits for the operator's answer to a question.
bool AnyUnitAsking(const OperationState& units);

// A download-only run is complete: at least one download succeeded, every found unit's did, and
// no unit is busy (a download still going on would be cut off by the program's end).
bool DownloadOnlyRunComplete(const OperationState& units);

}  // namespace tarvek
