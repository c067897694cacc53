#include "link/supervision.h"

#include "link/unit_report.h"

namespace tarvek {

void SuperviseUnits(const OperationContext& ctx) {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (!ctx.units.UnitBusy[unit] || ctx.units.UnitAsking[unit]) continue;
    const UnitGauge& g = ctx.units.Gauge[unit];
    if (ctx.units.UnitGaugeAuto[unit] && g.progress < g.maximum) {
      SetGaugeProgress(ctx, g.progress + 1, unit);
    }
    int16_t& budget = ctx.link.UnitTimeout[unit];
    if (budget > 0) --budget;
    if (budget <= 0) {
      LogUnitLine(ctx, "命令执行操作超时！", unit);
      EndUnitOp(ctx, kUnitOpFailed, unit);
    }
  }
}

bool DownloadOnlyRunComplete(const OperationState& units) {
  return units.DownloadOnly && units.DownloadDoneCount != 0 &&
         units.DownloadDoneCount == units.FoundCount;
}

}  // namespace tarvek
