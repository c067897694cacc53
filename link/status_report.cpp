/*
 * Turns a unit's off-line status report into gauge moves, log lines and chip counts.
 * HandleStatusReport drops short or unbalanced reports. At step 0xF0 it closes the chip through
 * ChipCompleted; any other step is looked up in kSteps, whose row says how the gauge moves and
 * whether it turns blue. Unknown steps are dropped.
 */
#include "link/status_report.h"

#include <string>

#include "core/str_printf.h"
#include "link/little_endian.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

constexpr size_t kReportSize = 8;
constexpr uint8_t kStepCompleted = 0xF0;
constexpr uint8_t kGoodChip = 6;

struct StepView {
  uint8_t step;
  const char* text;
  bool blocks;   // progress done + 2 of total, instead of 50 (5 for the first step) of 100
  bool blue;     // the step turns the gauge blue; the others keep its colour
  int progress;  // for the steps without blocks
};

// Steps 0x40 and 0x50 are the only rows with blocks; the other rows set a fixed share of 100.
constexpr StepView kSteps[] = {
    {0x10, "Initial Programming Interface ....", false, true, 5},
    {0x20, "Chip Blank Checking....", false, false, 50},
    {0x30, "Do Chip Erasing....", false, false, 50},
    {0x40, "Do Main Flash Programming....", true, true, 0},
    {0x50, "Do EEP Data Programming....", true, false, 0},
    {0x70, "Do Main Flash Verification....", false, true, 50},
    {0x80, "Do EEP Data Verification....", false, false, 50},
    {0xA0, "Do Chip Option Byte Programming....", false, false, 50},
};

const StepView* FindStep(uint8_t step) {
  for (const StepView& s : kSteps) {
    if (s.step == step) return &s;
  }
  return nullptr;
}

// Only result 6 counts as good; any other result counts as failed. Either way the gauge is filled
// to its maximum, blue for good and red for failed.
void ChipCompleted(const OperationContext& ctx, uint8_t result, int unit) {
  OperationState& u = ctx.units;
  const bool good = result == kGoodChip;
  std::string text = "Progrmming Completed : ";
  if (good) {
    ++u.UnitOkCount[unit];
    ++u.TotalOkCount;
    text += "Successed !";
  } else {
    ++u.UnitNgCount[unit];
    ++u.TotalNgCount;
    text += StrPrintf("Failed : Error=0x%02x!", result);
  }
  LogUnitLine(ctx, text, unit);
  LogUnitLine(ctx, StrPrintf("OK=%d, NG=%d.", u.UnitOkCount[unit], u.UnitNgCount[unit]), unit);
  const UnitGauge& g = u.Gauge[unit];
  SetGauge(ctx, g.maximum, g.maximum, good ? GaugeColour::Blue : GaugeColour::Red, unit);
}

}  // namespace

void HandleStatusReport(const OperationContext& ctx, size_t decodedLen, int unit) {
  if (decodedLen < kReportSize) return;
  const auto record = std::span<const uint8_t>(ctx.link.CmdRecord[unit]).first(kReportSize);
  uint8_t sum = 0;
  // The sum wraps modulo 256: FD 10 00 00 00 00 00 F3 adds to 0x200, which leaves 0, so this
  // report is kept.
  for (const uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) return;

  const uint8_t step = record[1];
  const uint8_t result = record[2];
  if (step == kStepCompleted) {
    ChipCompleted(ctx, result, unit);
    return;
  }
  const StepView* view = FindStep(step);
  if (view == nullptr) return;
  const UnitGauge& g = ctx.units.Gauge[unit];
  const GaugeColour colour = view->blue ? GaugeColour::Blue : g.colour;
  uint16_t done = 0;
  if (view->blocks) {
    done = GetU16(record, 3);
    // The gauge runs two ahead of the reported count: 3 of 10 blocks shows as 5 of 10.
    SetGauge(ctx, done + 2, GetU16(record, 5), colour, unit);
  } else {
    SetGauge(ctx, view->progress, 100, colour, unit);
  }
  // Steps without blocks leave `done` at 0, so they log at every report; block steps log only at
  // their first report, where `done` is 0.
  if (done == 0) LogUnitLine(ctx, view->text, unit);
}

}  // namespace tarvek
