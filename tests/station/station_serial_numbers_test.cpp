// On-line serial numbers as the station's own commands hand them out, on the simulator
// executable's units: each unit's chip carries a number of its own, run after run, and the counter
// moves past every number handed out. The window only shows what this run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "station/serial_numbers.h"
#include "station/station.h"
#include "tests/station/station_on_sims.h"

namespace tarvek::testing {
namespace {

constexpr int kUnits = 3;
constexpr uint32_t kJobSize = 8192;
constexpr uint32_t kFirst = 0x11223340;
constexpr uint32_t kStep = 2;
constexpr uint32_t kSnAddr = 0x10001FF0;

void NumberOnLine(JobControls& controls) {
  controls.serialNumbers = controls.pcSerialNumbers = true;
  controls.snValueText = StrPrintf("0x%08x", kFirst);
  controls.snStepText = std::to_string(kStep);
  controls.snAddrText = StrPrintf("0x%08x", kSnAddr);
}

// The numbers the simulated unit gave its chips off-line, in order.
std::vector<uint32_t> SerialsGivenOffline(StationOnSims& s, int unit) {
  s.Sim().WriteInput("serials\n");
  const std::string line = s.Sim().ReadLineStartingWith(StrPrintf("serials %d:", unit + 1));
  std::istringstream numbers(line.substr(line.find(':') + 1));
  std::vector<uint32_t> given;
  for (uint32_t n = 0; numbers >> n;) given.push_back(n);
  return given;
}

TEST(StationSerialNumbers, EveryUnitOfEveryRunProgramsANumberOfItsOwn) {
  StationOnSims s({"--units", std::to_string(kUnits), "--line-rate"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize, 5);
  const std::vector<uint8_t> loaded = s.ExpectedChip();
  JobControls& controls = s.State().controls;
  NumberOnLine(controls);
  const size_t snOffset = kSnAddr - StationOnSims::kFlashStart;

  std::vector<std::string> shown;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
    ASSERT_TRUE(s.RunUntilIdle());
    for (int unit = 0; unit < kUnits; ++unit) {
      SCOPED_TRACE(unit);
      ASSERT_EQ(s.op.outcomes[unit], UnitOutcome::kSucceeded);
      const auto number = static_cast<uint32_t>(kFirst + (run * kUnits + unit) * kStep);
      std::vector<uint8_t> expected = loaded;
      const auto bytes = SerialNumberBytes(number, controls.bigEndianSerial);
      std::copy(bytes.begin(), bytes.end(), expected.begin() + snOffset);
      EXPECT_EQ(s.ChipLine(unit), s.DigestLine(unit, expected))
          << StrPrintf("the chip should carry 0x%08x", number);
    }
    shown.push_back(StrPrintf("0x%08x", kFirst + (run + 1) * kUnits * kStep));
    EXPECT_EQ(controls.snValueText, shown.back());
  }
  EXPECT_EQ(s.op.serialNumbersShown, shown);
  // The numbers go into each unit's copy of the job, never into the loaded image.
  EXPECT_EQ(s.ExpectedChip(), loaded);
}

// A download after on-line runs numbers off-line where the on-line numbers ended: each unit from
// its own start, striding by the unit count, so no chip repeats a number of either kind.
TEST(StationSerialNumbers, AnOffLineDownloadContinuesWhereTheOnLineNumbersEnded) {
  StationOnSims s({"--units", std::to_string(kUnits), "--insert-every", "100"});
  ASSERT_TRUE(s.Search());
  s.LoadJob(kJobSize, 6);
  NumberOnLine(s.State().controls);
  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::AutoProgram));
  ASSERT_TRUE(s.RunUntilIdle());
  const auto next = static_cast<uint32_t>(kFirst + kUnits * kStep);
  ASSERT_EQ(s.State().controls.snValueText, StrPrintf("0x%08x", next));

  ASSERT_TRUE(s.Get().RunCommand(UnitCommand::Download));
  for (int unit = 0; unit < kUnits; ++unit) {
    ASSERT_TRUE(s.RunUntilUnitLine(unit, "OK=2, NG=0.")) << unit;
  }
  std::vector<uint32_t> all;
  for (int unit = 0; unit < kUnits; ++unit) {
    SCOPED_TRACE(unit);
    const std::vector<uint32_t> given = SerialsGivenOffline(s, unit);
    ASSERT_GE(given.size(), 2u);
    EXPECT_EQ(given[0], next + static_cast<uint32_t>(unit) * kStep);
    EXPECT_EQ(given[1] - given[0], kUnits * kStep);
    all.insert(all.end(), given.begin(), given.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_GE(all.front(), next);
}

}  // namespace
}  // namespace tarvek::testing
