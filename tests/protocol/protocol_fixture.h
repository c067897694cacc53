#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/starters.h"
#include "sim/unit_codes.h"
#include "tests/protocol/simulated_station.h"
#include "tests/support/recording_operator.h"

namespace tarvek::testing {

using Lines = std::vector<std::string>;

// The unit ended idle, not busy, its gauge full in `colour`.
inline void ExpectUnitEnded(const SimulatedStation& station, const RecordingOperator& op, int unit,
                            GaugeColour colour) {
  EXPECT_EQ(station.link->UnitState[unit], kUnitIdle) << "unit " << unit;
  EXPECT_FALSE(station.units.UnitBusy[unit]) << "unit " << unit;
  const auto& g = op.gauges[unit];
  EXPECT_EQ(g.progress, g.maximum) << "unit " << unit;
  EXPECT_EQ(g.colour, colour) << "unit " << unit;
  EXPECT_EQ(station.units.Gauge[unit].progress, g.progress) << "unit " << unit;
}

// A station of GetParam() simulated units, a 64 KB chip in every socket and a recording operator.
class StationTest : public ::testing::TestWithParam<int> {
 protected:
  // The search is behind every test; what it logged is not.
  StationTest() { ForgetRecord(); }

  void ForgetRecord() {
    op.log.clear();
    op.directLog.clear();
    for (auto& lines : op.unitLog) lines.clear();
    op.events.clear();
  }
  int Units() const { return GetParam(); }
  OperationContext Ctx() { return station.Context(); }

  // Starts `starter` on every connected idle unit the way a command of the window does, and runs
  // the units until all are idle again.
  void RunOnAllUnits(std::optional<uint8_t> autoSeq, const std::function<void(int)>& starter) {
    StartOnIdleUnits(Ctx(), autoSeq, starter);
    station.RunUntilIdle();
  }

  std::vector<uint8_t> ChipFlash(int unit, size_t size) {
    const auto flash = station.Unit(unit).Chip().MainFlash();
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(size)};
  }
  std::vector<uint8_t> ImageRange() {
    const auto range = station.FlashProgramRange();
    return {range.begin(), range.end()};
  }
  // Puts the bytes of the host's image into unit's chip (a chip programmed earlier).
  void PreloadImage(int unit) { station.Unit(unit).Chip().PreloadMain(0, ImageRange()); }

  void ExpectEnded(int unit, GaugeColour colour) { ExpectUnitEnded(station, op, unit, colour); }

  // The (code, param) of every command a unit received since the search, in order.
  std::vector<std::pair<int, int>> Commands(int unit) {
    std::vector<std::pair<int, int>> commands;
    for (const auto& c : station.Unit(unit).Received()) {
      if (c.code != sim::command::kSearchProbe) commands.emplace_back(c.code, c.param);
    }
    return commands;
  }

  RecordingOperator op;
  SimulatedStation station{GetParam(), op};
};

inline std::string UnitCountName(const ::testing::TestParamInfo<int>& info) {
  return std::to_string(info.param) + (info.param == 1 ? "Unit" : "Units");
}

}  // namespace tarvek::testing
