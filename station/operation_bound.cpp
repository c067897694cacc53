#include "station/operation_bound.h"

#include <algorithm>

namespace tarvek {

namespace {

constexpr uint32_t kBlockBytes = 4096;
// A 4096-byte block each way at 11 bits a byte (about 45 ms), its reply, and the flash's time.
constexpr std::chrono::milliseconds kPerBlock{100};
constexpr int kSafetyFactor = 10;
constexpr std::chrono::milliseconds kFloor{30000};

uint32_t Blocks(uint32_t bytes) {
  return (bytes + kBlockBytes - 1) / kBlockBytes;
}

}  // namespace

std::chrono::milliseconds OperationBound(UnitCommand command, const StationState& state) {
  const uint32_t flash = Blocks(state.images->PrgDataSize);
  const uint32_t eep = state.job.ProgramEep ? Blocks(state.chip.EepSize) : 0;
  uint32_t blocks = 0;
  switch (command) {
    case UnitCommand::AutoProgram:
      // Blank check, program and verify each pass over the data.
      blocks = 3 * (flash + eep);
      break;
    case UnitCommand::Download:
      // The job header and the driver ride along in a few blocks.
      blocks = flash + Blocks(state.chip.EepSize) + 8;
      break;
    case UnitCommand::Program:
    case UnitCommand::Verify:
      blocks = flash + eep;
      break;
    case UnitCommand::WriteEep:
    case UnitCommand::ReadEep:
      blocks = Blocks(state.chip.EepSize);
      break;
    case UnitCommand::ReadMain:
      blocks = Blocks(state.chip.MainFlashSize);
      break;
    default:
      break;
  }
  return std::max(kFloor, kSafetyFactor * blocks * kPerBlock);
}

}  // namespace tarvek
