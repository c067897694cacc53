/*
 * Puts the run back to its start-up state: chip, job and unit-operation state take their structs'
 * defaults, the image file name and every checksum are cleared while the image bytes stay as they
 * are, and each unit slot is emptied and set idle.
 */
#include "station/run_state.h"

#include "link/receive_path.h"

namespace tarvek {

void ResetRunState(ChipDescriptor& chip, MemoryImages& images, JobSettings& job, UnitLink& link,
                   OperationState& units) {
  // The structs' own defaults are the start-up values.
  chip = ChipDescriptor{};
  job = JobSettings{};
  units = OperationState{};

  images.ObjFileName.clear();
  images.FileAcc32 = images.EepFileAcc32 = images.FlashAcc32 = images.EepAcc32 = 0;
  images.ChipAcc32 = 0;
  images.FlashSum16 = images.FlashChk16 = images.EepSum16 = images.EepChk16 = 0;
  images.OptSum16 = images.OptChk16 = 0;

  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ResetReceiveBuffer(link, unit);
    link.UnitTimeout[unit] = 200;
    link.UnitState[unit] = kUnitIdle;
    link.UnitConnected[unit] = 0;
    link.FlashPatch[unit] = UnitFlashPatch{};
  }
}

}  // namespace tarvek
