/*
 * Starters for every host-driven step of a unit's operation. Most of them pass one StepStart row
 * to Enter. That row sets UnitState, so the reply reaches the step's handler, sets or keeps the
 * gauge's automatic advance and writes the log line, and BeginUnitOp then takes the time-out, size
 * and gauge mode. The starter then sends the step's command, starting at block 0 where the step
 * has blocks. StartDriverDownload and the two first-unit reads set these fields by hand.
 * DownloadDone closes a download, and StartOnIdleUnits runs one starter on every connected idle
 * unit.
 */
#include "link/starters.h"

#include <algorithm>

#include "link/commands.h"
#include "link/receive_path.h"
#include "link/unit_report.h"
#include "link/unit_states.h"

namespace tarvek {

namespace {

// Supervision ticks: SuperviseUnits takes one off the unit's budget per tick.
constexpr int16_t kStepTimeout = 500;
// A mass erase takes the unit longer than any other step; so does reading the whole programmed
// range before the checksums are answered.
constexpr int16_t kEraseTimeout = 2000;
constexpr int16_t kChipReadTimeout = 2000;
// The job header seed and JobRandom are drawn from 0..65534.
constexpr uint32_t kSeedRange = 65535;

// kKeep leaves UnitGaugeAuto as the previous step left it; read BMI is the only starter that uses
// it.
enum class GaugeAuto { kOn, kOff, kKeep };

struct StepStart {
  uint8_t state;
  GaugeAuto gaugeAuto;
  std::string_view logLine;  // none when empty
  int16_t timeout;
  uint32_t size;
  GaugeMode mode;
};

// All of this is done before the starter sends its command, so state, gauge and time-out are set
// when the reply is handled.
void Enter(const OperationContext& ctx, const StepStart& s, int unit) {
  ctx.link.UnitState[unit] = s.state;
  if (s.gaugeAuto != GaugeAuto::kKeep) {
    ctx.units.UnitGaugeAuto[unit] = s.gaugeAuto == GaugeAuto::kOn ? 1 : 0;
  }
  // An empty text logs nothing, which also holds for an empty text handed to StartErase.
  if (!s.logLine.empty()) LogUnitLine(ctx, s.logLine, unit);
  BeginUnitOp(ctx, s.timeout, s.size, s.mode, unit);
}

uint32_t PrgDataSize(const OperationContext& ctx) {
  return ctx.images.PrgDataSize;
}

}  // namespace

void StartDownload(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kJobHeader, GaugeAuto::kOn, "开始下载芯片数据......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  // The draw lies in 0..65534, so it fits the 16-bit seed unchanged.
  const auto seed = static_cast<uint16_t>(ctx.random.Random(kSeedRange));
  SendJobHeader(ctx.Commands(), seed, unit);
}

// No Enter here: no log line and no new BeginUnitOp, so the operation begun by StartDownload goes
// on. Only the step, the time-out and a gauge fixed at 3 with automatic advance off change.
void StartDriverDownload(const OperationContext& ctx, int unit) {
  ctx.link.UnitState[unit] = unit_state::kDriverDownload;
  ctx.units.UnitGaugeAuto[unit] = 0;
  ctx.link.UnitTimeout[unit] = kStepTimeout;
  SetGaugeProgress(ctx, 3, unit);
  SendDriver(ctx.Commands(), unit);
}

void StartFlashDownload(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kFlashDownload, GaugeAuto::kOff, "开始下载Main Flash数据......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kBlocks},
        unit);
  SendFlashBlock(ctx.Commands(), 0, ctx.chip.FlashImageOffset, unit);
}

void StartEepDownload(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kEepDownload, GaugeAuto::kOff, "开始下载EEP Data数据......", kStepTimeout,
         ctx.chip.EepSize, GaugeMode::kBlocks},
        unit);
  SendEepBlock(ctx.Commands(), 0, 0, unit);
}

// The same step and command as StartBlankCheck; the log line differs, and what follows the reply
// is decided by the UnitAutoSeq the caller set.
void StartAutoProgram(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kBlankCheck, GaugeAuto::kOn, "开始自动编程，执行芯片查空......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpBlankCheck, unit);
}

void StartBlankCheck(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kBlankCheck, GaugeAuto::kOn, "开始芯片查空......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpBlankCheck, unit);
}

// The one starter with the longer kEraseTimeout (2000 ticks instead of 500).
void StartErase(const OperationContext& ctx, std::string_view text, int unit) {
  Enter(
      ctx,
      {unit_state::kErase, GaugeAuto::kOn, text, kEraseTimeout, PrgDataSize(ctx), GaugeMode::kTime},
      unit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpErase, unit);
}

// Blocks are counted over PrgDataSize and sent from FlashImageOffset, the same range the download
// used.
void StartProgFlash(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kProgFlash, GaugeAuto::kOff, "开始Main Flash编程......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kBlocks},
        unit);
  SendProgFlash(ctx.Commands(), 0, ctx.chip.FlashImageOffset, unit);
}

void StartProgEep(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kProgEep, GaugeAuto::kOff, "开始EEP数据编程......", kStepTimeout,
         ctx.chip.EepSize, GaugeMode::kBlocks},
        unit);
  SendProgEep(ctx.Commands(), 0, 0, unit);
}

void StartWriteBmi(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kWriteBmi, GaugeAuto::kOn, "写芯片BMI Data......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  SendWriteBmi(ctx.Commands(), unit);
}

void StartVerifyFlash(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kVerifyFlash, GaugeAuto::kOff, "开始Main Flash数据校验......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kBlocks},
        unit);
  SendOperation(ctx.Commands(), kCmdReadFlash, 0, unit);
}

void StartVerifyEep(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kVerifyEep, GaugeAuto::kOff, "开始EEP Data数据校验......", kStepTimeout,
         ctx.chip.EepSize, GaugeMode::kBlocks},
        unit);
  SendOperation(ctx.Commands(), kCmdReadEep, 0, unit);
}

// The unit reads the whole programmed range before it answers, hence kChipReadTimeout and a
// time-driven gauge.
void StartVerifyChecksum(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kVerifyChecksum, GaugeAuto::kOn, "开始芯片校验和校验......", kChipReadTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpReadChecksum, unit);
}

// Chosen per unit, so units in one run may verify in different ways.
void StartVerify(const OperationContext& ctx, int unit) {
  if (ctx.units.UnitVerifyChecksum[unit]) {
    StartVerifyChecksum(ctx, unit);
  } else {
    StartVerifyFlash(ctx, unit);
  }
}

// Sized by MainFlashSize rather than PrgDataSize. UnitAutoSeq is cleared after Enter, so the reply
// handler ends the operation instead of chaining another step.
void StartReadFlash(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kReadFlash, GaugeAuto::kOff, "读取芯片Main Flash Data......", kStepTimeout,
         ctx.chip.MainFlashSize, GaugeMode::kBlocks},
        unit);
  ctx.units.UnitAutoSeq[unit] = 0;
  SendOperation(ctx.Commands(), kCmdReadFlash, 0, unit);
}

void StartReadEep(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kReadEep, GaugeAuto::kOff, "读取芯片EEP Data......", kStepTimeout,
         ctx.chip.EepSize, GaugeMode::kBlocks},
        unit);
  ctx.units.UnitAutoSeq[unit] = 0;
  SendOperation(ctx.Commands(), kCmdReadEep, 0, unit);
}

void StartReadChecksum(const OperationContext& ctx, int unit) {
  Enter(ctx,
        {unit_state::kReadChecksum, GaugeAuto::kOn, "读取芯片校验和数据......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kBlocks},
        unit);
  ctx.units.UnitAutoSeq[unit] = 0;
  SendOperation(ctx.Commands(), kCmdOperation, kOpReadChecksum, unit);
}

// An empty log line comes before the step's own line.
void StartReadBmi(const OperationContext& ctx, int unit) {
  ctx.op.Log("");
  Enter(ctx,
        {unit_state::kReadBmi, GaugeAuto::kKeep, "读取芯片BMI Data ......", kStepTimeout,
         PrgDataSize(ctx), GaugeMode::kTime},
        unit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpReadBmi, unit);
}

// Only unit 0 is used. The line goes to ctx.op.Log rather than the unit's log, and UnitGaugeAuto
// is not touched.
void StartReadChipInfo(const OperationContext& ctx) {
  constexpr int kUnit = 0;
  ctx.link.UnitState[kUnit] = unit_state::kReadChipInfo;
  ctx.op.Log("读取芯片信息数据......");
  BeginUnitOp(ctx, kStepTimeout, ctx.chip.MainFlashSize, GaugeMode::kTime, kUnit);
  SendOperation(ctx.Commands(), kCmdOperation, kOpReadChipInfo, kUnit);
}

void StartReadAddress(const OperationContext& ctx) {
  constexpr int kUnit = 0;
  // The bar of a read that usually answers at once starts half full.
  constexpr int kReadAddressProgress = 250;
  ctx.link.UnitState[kUnit] = unit_state::kReadAddress;
  BeginUnitOp(ctx, kStepTimeout, ctx.chip.MainFlashSize, GaugeMode::kTime, kUnit);
  // Set after BeginUnitOp, so the value BeginUnitOp leaves does not replace it.
  SetGaugeProgress(ctx, kReadAddressProgress, kUnit);
  SendReadAddress(ctx.Commands(), kOpReadAddress, kUnit);
}

void DownloadDone(const OperationContext& ctx, int unit) {
  // A unit that downloads twice (a manual Download while the run waits) must not stand in for
  // one that never answered.
  if (!ctx.units.UnitDownloadDone[unit]) {
    ctx.units.UnitDownloadDone[unit] = 1;
    ++ctx.units.DownloadDoneCount;
  }
  EndUnitOp(ctx, kUnitOpOk, unit);
  LogUnitLine(ctx, "数据下载成功！", unit);
  // In a download-only run the unit is not told to start off-line programming.
  if (!ctx.units.DownloadOnly) SendStartOffline(ctx.Commands(), unit);
}

void StartOnIdleUnits(const OperationContext& ctx, std::optional<uint8_t> autoSeq,
                      const std::function<void(int unit)>& starter) {
  // UnitCount is clamped so that a count above kMaxUnits cannot index past the per-unit arrays.
  const int count = std::min(ctx.link.UnitCount, kMaxUnits);
  for (int unit = 0; unit < count; ++unit) {
    // A running unit's buffer holds the reply it is waiting for, and its UnitAutoSeq decides what
    // its handlers chain next: only the units this command starts are touched.
    if (!ctx.link.UnitConnected[unit] || ctx.units.UnitBusy[unit]) continue;
    ResetReceiveBuffer(ctx.link, unit);
    // Without `autoSeq` the unit keeps its UnitAutoSeq from before.
    if (autoSeq) ctx.units.UnitAutoSeq[unit] = *autoSeq;
    starter(unit);
  }
}

}  // namespace tarvek
