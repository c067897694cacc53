/*
 * Keeps each unit's operation record and gauge in the shared context and reports changes to the
 * operator. BeginUnitOp marks the unit busy and sizes the gauge, the Set functions move it, and
 * EndUnitOp, FinishUnitOp or ReportResult mark it idle with a full gauge. Gauge fields are stored
 * before ShowGauge sends them, and SetOutcome passes an outcome on only when it changes.
 */
#include "link/unit_report.h"

#include "link/result_texts.h"

namespace tarvek {

namespace {

void ShowGauge(const OperationContext& ctx, int unit) {
  // Sends what is stored, so callers must set the gauge's fields before calling.
  const UnitGauge& g = ctx.units.Gauge[unit];
  ctx.op.GaugeChanged(unit, g.progress, g.maximum, g.colour);
}

uint16_t BlocksOf(uint32_t size) {
  // Rounds up to whole 1024-byte blocks: 2500 bytes gives 2 plus 1, so 3. The cast keeps only the
  // low 16 bits.
  const uint32_t blocks = size / 1024 + (size % 1024 != 0 ? 1 : 0);
  return static_cast<uint16_t>(blocks);
}

}  // namespace

void LogUnitLine(const OperationContext& ctx, std::string_view text, int unit) {
  ctx.op.LogUnit(unit, text);
}

void BeginUnitOp(const OperationContext& ctx, int16_t timeout, uint32_t size, GaugeMode mode,
                 int unit) {
  OperationState& u = ctx.units;
  u.UnitBlock[unit] = 0;
  ctx.link.UnitTimeout[unit] = timeout;
  u.UnitBusy[unit] = 1;
  u.UnitBlockTotal[unit] = BlocksOf(size);
  UnitGauge& g = u.Gauge[unit];
  if (mode == GaugeMode::kTime) {
    g.SetMaximum(timeout);
    // A time-out of 3000 gives a maximum of 3000 and a starting progress of 40.
    g.SetProgress(timeout / 100 + 10);
  } else if (size > 0) {
    g.SetMaximum(u.UnitBlockTotal[unit]);
    g.SetProgress(4);
  } else {
    // With no size there is no block count, so the bar is set to 2 of 4.
    g.SetMaximum(4);
    g.SetProgress(2);
  }
  g.colour = GaugeColour::Blue;
  ShowGauge(ctx, unit);
  SetOutcome(ctx, UnitOutcome::kRunning, unit);
}

void EndUnitOp(const OperationContext& ctx, int failed, int unit) {
  FinishUnitOp(ctx, failed != 0 ? UnitOutcome::kFailed : UnitOutcome::kSucceeded, unit);
}

void FinishUnitOp(const OperationContext& ctx, UnitOutcome outcome, int unit) {
  ctx.units.UnitBusy[unit] = 0;
  UnitGauge& g = ctx.units.Gauge[unit];
  g.colour = outcome == UnitOutcome::kSucceeded ? GaugeColour::Blue : GaugeColour::Red;
  g.SetProgress(g.maximum);
  ctx.link.UnitState[unit] = kUnitIdle;
  ShowGauge(ctx, unit);
  SetOutcome(ctx, outcome, unit);
}

void SetOutcome(const OperationContext& ctx, UnitOutcome outcome, int unit) {
  UnitOutcome& now = ctx.units.Outcome[unit];
  if (now == outcome) return;
  now = outcome;
  ctx.op.OutcomeChanged(unit, outcome);
}

void ReportResult(const OperationContext& ctx, uint8_t code, int unit) {
  EndUnitOp(ctx, IsSuccessCode(code) ? kUnitOpOk : code, unit);
  LogUnitLine(ctx, ResultText(code), unit);
}

void SetGaugeProgress(const OperationContext& ctx, int progress, int unit) {
  ctx.units.Gauge[unit].SetProgress(progress);
  ShowGauge(ctx, unit);
}

void SetGauge(const OperationContext& ctx, int progress, int maximum, GaugeColour colour,
              int unit) {
  UnitGauge& g = ctx.units.Gauge[unit];
  g.SetMaximum(maximum);
  g.SetProgress(progress);
  g.colour = colour;
  ShowGauge(ctx, unit);
}

}  // namespace tarvek
