#pragma once

#include <cstdint>
#include <string_view>

#include "link/operation_context.h"

namespace tarvek {

// How BeginUnitOp sets up the gauge: a time bar that the supervision tick may advance, or a block
// counter that the handlers move.
enum class GaugeMode { kTime = 0, kBlocks = 1 };

// Failure argument of EndUnitOp: 0 ends as a success (blue), anything else as a failure (red).
inline constexpr int kUnitOpOk = 0;
inline constexpr int kUnitOpFailed = 1;

// The unit's line in the information log; the operator adds the time and the unit number.
void LogUnitLine(const OperationContext& ctx, std::string_view text, int unit);

// Starts an operation on the unit: block position 0, the reply time-out, busy, the block count of
// `size` bytes (rounded up, 16 bits) and the gauge for `mode`, blue.
void BeginUnitOp(const OperationContext& ctx, int16_t timeout, uint32_t size, GaugeMode mode,
                 int unit);

// Ends the unit's operation: idle, not busy, the gauge full and red when `failed` is non-zero;
// the outcome succeeded or failed.
void EndUnitOp(const OperationContext& ctx, int failed, int unit);
// Ends the unit's operation with `outcome` (any ended outcome): as EndUnitOp, the gauge blue only
// for a success.
void FinishUnitOp(const OperationContext& ctx, UnitOutcome outcome, int unit);
// The unit's outcome, changed and shown.
void SetOutcome(const OperationContext& ctx, UnitOutcome outcome, int unit);

// Ends the unit's operation with the text of `code` in its log: a success for 0 and 6, a failure
// for every other code.
void ReportResult(const OperationContext& ctx, uint8_t code, int unit);

// The unit's gauge, changed and shown.
void SetGaugeProgress(const OperationContext& ctx, int progress, int unit);
void SetGauge(const OperationContext& ctx, int progress, int maximum, GaugeColour colour, int unit);

}  // namespace tarvek
