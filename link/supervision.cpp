#include "link/supervision.h"

#include "link/unit_report.h"

namespace tarvek {

bool AnyUnitAsking(const OperationState& units) {
  for (const uint8_t asking : units.UnitAsking) {
    if (asking) return true;
  }
  return false;
}

void SuperviseUnits(const OperationContext& ctx) {
  // While a question is open, the replies of the other units wait behind it (they may be
  // questions of their own): no unit's budget runs down until it is answered.
  if (AnyUnitAsking(ctx.units)) return;
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (!ctx.units.UnitBusy[unit]) continue;
    const UnitGauge& g = ctx.units.Gauge[unit];
    if (ctx.units.UnitGaugeAuto[unit] && g.progress < g.maximum) {
      SetGaugeProgress(ctx, g.progress + 1, unit);
    }
    int16_t& budget = ctx.link.UnitTimeout[unit];
    if (budget > 0) --budget;
    if (budget <= 0) {
      LogUnitLine(ctx, "命令执行操作超时！", unit);
      FinishUnitOp(ctx, UnitOutcome::kTimedOut, unit);
    }
  }
}

bool DownloadOnlyRunComplete(const OperationState& units) {
  if (!units.DownloadOnly || units.DownloadDoneCount == 0) return false;
  if (units.DownloadDoneCount < units.FoundCount) return false;
  for (const uint8_t busy : units.UnitBusy) {
    if (busy) return false;
  }
  return true;
}

}  // namespace tarvek
