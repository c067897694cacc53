/*
 * Reply handlers that move one unit's operation from step to step. Each handler first ends the
 * operation through ReportResult when the result is neither 0 nor 6. Otherwise it sends the next
 * block of the current transfer, calls a starter for the next step, or ends the operation with
 * EndUnitOp. UnitBlock is the block cursor these handlers share with the starters: a starter sends
 * block 0, AdvanceBlocks moves the cursor and the handler sends the block it now points at.
 * UnitAutoSeq decides whether a finished step chains into the next auto-program step or ends the
 * operation.
 */
#include "link/commands.h"
#include "link/reply_handlers.h"
#include "link/result_texts.h"
#include "link/starters.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

// Moves a block transfer on by one packet (4 KB); true while blocks remain to be sent.
bool AdvanceBlocks(const OperationContext& ctx, int unit) {
  uint16_t& block = ctx.units.UnitBlock[unit];
  // The cursor counts in kBlockUnit units, so one packet moves it by kDataBlockSize / kBlockUnit;
  // the sum is truncated to 16 bits.
  block = static_cast<uint16_t>(block + kDataBlockSize / kBlockUnit);
  SetGaugeProgress(ctx, block + 1, unit);
  // The test comes after the move, so a total that is not a whole number of steps still ends: with
  // a step of 4 and a total of 10, blocks 0, 4 and 8 are sent, and the reply to 8 moves the cursor
  // to 12, which ends the transfer.
  return block < ctx.units.UnitBlockTotal[unit];
}

// The three results that mean the chip is protected; blank check erases on them in an auto
// sequence, as it does on "not blank".
bool ProtectedCode(uint8_t r) {
  return r == kResultWriteProtected || r == kResultReadProtected || r == kResultProtected;
}

}  // namespace

// The job header's success chooses the next download: the flash driver first when the chip needs
// one, whose reply then starts the main-flash data.
void OnJobHeaderReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  if (ctx.chip.NeedFlashDriver) {
    StartDriverDownload(ctx, unit);
  } else {
    StartFlashDownload(ctx, unit);
  }
}

void OnDriverReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  StartFlashDownload(ctx, unit);
}

// After the last main-flash block the download goes on with the data-flash image when ProgramEep,
// and otherwise is counted and finished by DownloadDone.
void OnFlashDownloadReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  if (AdvanceBlocks(ctx, unit)) {
    SendFlashBlock(ctx.Commands(), ctx.units.UnitBlock[unit], ctx.chip.FlashImageOffset, unit);
  } else if (ctx.job.ProgramEep) {
    StartEepDownload(ctx, unit);
  } else {
    DownloadDone(ctx, unit);
  }
}

void OnEepDownloadReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  if (AdvanceBlocks(ctx, unit)) {
    SendEepBlock(ctx.Commands(), ctx.units.UnitBlock[unit], 0, unit);
  } else {
    DownloadDone(ctx, unit);
  }
}

// Blank check has three outcomes besides other failures. Blank goes on to programming in an auto
// sequence. Not blank or protected erases first in an auto sequence. Run alone, not blank ends as
// failed with only its own line, while protected also logs the result's text through ReportResult.
void OnBlankCheckReply(const OperationContext& ctx, const Reply& reply, int unit) {
  const uint8_t r = reply.result;
  const bool autoSeq = ctx.units.UnitAutoSeq[unit] != 0;
  if (IsSuccessCode(r)) {
    LogUnitLine(ctx, "芯片为空！", unit);
    if (autoSeq) {
      StartProgFlash(ctx, unit);
    } else {
      EndUnitOp(ctx, kUnitOpOk, unit);
    }
  } else if (r == kResultNotBlank) {
    if (autoSeq) {
      StartErase(ctx, "芯片不为空! 擦除芯片...", unit);
    } else {
      LogUnitLine(ctx, "芯片不为空！", unit);
      EndUnitOp(ctx, kUnitOpFailed, unit);
    }
  } else if (ProtectedCode(r)) {
    if (autoSeq) {
      StartErase(ctx, "芯片已保护，擦除芯片...", unit);
    } else {
      LogUnitLine(ctx, "芯片已保护！", unit);
      ReportResult(ctx, r, unit);
    }
  } else {
    // Any other result ends the operation through ReportResult in both modes.
    ReportResult(ctx, r, unit);
  }
}

void OnEraseReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  LogUnitLine(ctx, "擦除芯片操作成功！", unit);
  if (ctx.units.UnitAutoSeq[unit]) {
    StartProgFlash(ctx, unit);
  } else {
    EndUnitOp(ctx, kUnitOpOk, unit);
  }
}

// With ProgramEep the main-flash success line and the verify are left to OnProgEepReply, which
// runs after the data-flash blocks.
void OnProgFlashReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  if (AdvanceBlocks(ctx, unit)) {
    SendProgFlash(ctx.Commands(), ctx.units.UnitBlock[unit], ctx.chip.FlashImageOffset, unit);
  } else if (ctx.job.ProgramEep) {
    StartProgEep(ctx, unit);
  } else {
    LogUnitLine(ctx, "Main Flash编程操作成功！", unit);
    if (ctx.units.UnitAutoSeq[unit]) {
      StartVerify(ctx, unit);
    } else {
      EndUnitOp(ctx, kUnitOpOk, unit);
    }
  }
}

void OnProgEepReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  if (AdvanceBlocks(ctx, unit)) {
    SendProgEep(ctx.Commands(), ctx.units.UnitBlock[unit], 0, unit);
    return;
  }
  LogUnitLine(ctx, "EEP编程操作成功！", unit);
  if (ctx.units.UnitAutoSeq[unit]) {
    StartVerify(ctx, unit);
  } else {
    EndUnitOp(ctx, kUnitOpOk, unit);
  }
}

void OnWriteBmiReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  LogUnitLine(ctx, "写BMI Data操作成功！", unit);
  // The on-line serial number moved on when the unit was started (each unit started gets its
  // own), not here: a chip that fails later must not leave its number to the next one.
  EndUnitOp(ctx, kUnitOpOk, unit);
}

// Only the result is checked here; a success ends the operation as OK.
void OnReadBmiReply(const OperationContext& ctx, const Reply& reply, int unit) {
  if (!IsSuccessCode(reply.result)) return ReportResult(ctx, reply.result, unit);
  EndUnitOp(ctx, kUnitOpOk, unit);
}

}  // namespace tarvek
