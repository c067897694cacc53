// The longest the companion waits for a command on the units: ten times what its 4 KB blocks need
// at 100 ms each, never less than 30 s. A change of the factor, the time per block, the floor or
// the rounding to whole blocks changes one of these figures.
#include "station/operation_bound.h"

#include <gtest/gtest.h>

namespace tarvek::testing {
namespace {

using std::chrono::milliseconds;

TEST(OperationBound, TenTimesTheBlocksAtOneHundredMillisecondsAndNeverBelowThirtySeconds) {
  struct Case {
    const char* what;
    UnitCommand command;
    uint32_t prgDataSize;
    uint32_t mainFlashSize;
    uint32_t eepSize;
    bool programEep;
    milliseconds bound;
  };
  constexpr uint32_t k200 = 200 * 1024;
  const Case cases[] = {
      {"auto: blank check, program, verify", UnitCommand::AutoProgram, k200, k200, 0, false,
       milliseconds(150000)},
      {"auto with the data flash", UnitCommand::AutoProgram, k200, k200, 8192, true,
       milliseconds(156000)},
      {"data flash not programmed", UnitCommand::AutoProgram, k200, k200, 8192, false,
       milliseconds(150000)},
      {"a started block counts whole", UnitCommand::AutoProgram, 41 * 1024, 65536, 0, false,
       milliseconds(33000)},
      {"program", UnitCommand::Program, k200, k200, 0, false, milliseconds(50000)},
      {"verify", UnitCommand::Verify, 128 * 1024, k200, 0, false, milliseconds(32000)},
      {"download: the header and driver ride along", UnitCommand::Download, k200, k200, 0, false,
       milliseconds(58000)},
      {"download of the data flash", UnitCommand::Download, k200, k200, 8192, false,
       milliseconds(60000)},
      {"read the main flash: all of it", UnitCommand::ReadMain, 4096, k200, 0, false,
       milliseconds(50000)},
      {"the largest image", UnitCommand::Program, 0x400000, 0x400000, 0, false,
       milliseconds(1024000)},
      {"small: the floor", UnitCommand::AutoProgram, 8192, 65536, 0, false, milliseconds(30000)},
      {"no blocks: the floor", UnitCommand::Erase, k200, k200, 0, false, milliseconds(30000)},
      {"write the data flash", UnitCommand::WriteEep, k200, k200, 65536, false,
       milliseconds(30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationState state;
    state.images->PrgDataSize = c.prgDataSize;
    state.chip.MainFlashSize = c.mainFlashSize;
    state.chip.EepSize = c.eepSize;
    state.job.ProgramEep = c.programEep;
    EXPECT_EQ(OperationBound(c.command, state), c.bound);
  }
}

}  // namespace
}  // namespace tarvek::testing
