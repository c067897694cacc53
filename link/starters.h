#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "link/operation_context.h"

namespace tarvek {

// The first command of each operation on a unit. Each starter names the step in UnitState, sets
// or clears the gauge's automatic advance, writes its log line, begins the operation
// (BeginUnitOp: time-out, block count, gauge) and sends the step's command for block 0. The reply
// then drives the rest (reply_dispatch.h). Starters do not test UnitBusy or UnitConnected: the
// caller picks the units (StartOnIdleUnits).

// Download of the off-line job: job header, flash driver when the chip needs one, main-flash data,
// data-flash data when ProgramEep, then the start of off-line programming unless DownloadOnly.
void StartDownload(const OperationContext& ctx, int unit);
void StartDriverDownload(const OperationContext& ctx, int unit);
void StartFlashDownload(const OperationContext& ctx, int unit);
void StartEepDownload(const OperationContext& ctx, int unit);

// Auto program (UnitAutoSeq set by the caller): blank check, erase when not blank or protected,
// program, verify, BMI. Blank check alone is the same first step with its own log line.
void StartAutoProgram(const OperationContext& ctx, int unit);
void StartBlankCheck(const OperationContext& ctx, int unit);
// `text` is the log line: "执行芯片擦除......" from the erase button, other texts from auto
// program.
void StartErase(const OperationContext& ctx, std::string_view text, int unit);
void StartProgFlash(const OperationContext& ctx, int unit);
void StartProgEep(const OperationContext& ctx, int unit);
void StartWriteBmi(const OperationContext& ctx, int unit);
void StartVerifyFlash(const OperationContext& ctx, int unit);
void StartVerifyEep(const OperationContext& ctx, int unit);
// The verify by the chip's checksums: one read-checksums command over the programmed range, its
// reply compared with the image's checksums (main flash, and the data flash when ProgramEep).
void StartVerifyChecksum(const OperationContext& ctx, int unit);
// The unit's verify as UnitVerifyChecksum chooses: by checksums, or by reading every block back.
void StartVerify(const OperationContext& ctx, int unit);

// Reads into the images and the log; these clear UnitAutoSeq (read BMI leaves it).
void StartReadFlash(const OperationContext& ctx, int unit);
void StartReadEep(const OperationContext& ctx, int unit);
void StartReadChecksum(const OperationContext& ctx, int unit);
void StartReadBmi(const OperationContext& ctx, int unit);

// The two reads only the first unit answers: chip information (with its window log line
// "读取芯片信息数据......") and the memory window ReadAddr/ReadLen of the job settings.
void StartReadChipInfo(const OperationContext& ctx);
void StartReadAddress(const OperationContext& ctx);

// The end of a successful download: counted in DownloadDoneCount (once per unit), logged, and the
// unit is told to start off-line programming unless the run is download-only.
void DownloadDone(const OperationContext& ctx, int unit);

// How a command for every unit starts its operation: for each unit below UnitCount that is
// connected and idle, the receive buffer is emptied, UnitAutoSeq set to `autoSeq` (when given) and
// `starter` run. Busy and absent units are left exactly as they are.
void StartOnIdleUnits(const OperationContext& ctx, std::optional<uint8_t> autoSeq,
                      const std::function<void(int unit)>& starter);

}  // namespace tarvek
