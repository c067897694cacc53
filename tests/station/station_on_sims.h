#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/station_loop.h"
#include "core/clock.h"
#include "serial/queued_notification_sink.h"
#include "station/station.h"
#include "tests/sim/sim_process.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {

// The station as the window and the companion drive it, in-process, against the simulator
// executable's units on real pseudo-terminals: the ports, the receive path, the supervision and
// the station's rules are all the product's own; only the units are simulated.
class StationOnSims {
 public:
  // A 64 KB catalogue part, the simulated chips' default flash.
  static constexpr const char* kChip = "XMC1404-F064X0064";
  static constexpr uint32_t kFlashStart = 0x10001000;

  // tarvek-unit-sim with `simArgs` (its --config-dir added) and a station in a program folder
  // with a flash driver and a firmware file.
  explicit StationOnSims(std::vector<std::string> simArgs);
  ~StationOnSims();

  Station& Get() { return *station_; }
  StationState& State() { return station_->State(); }
  sim::testing::SimProcess& Sim() { return *sim_; }
  TempDir& Dir() { return dir_; }

  // Runs the ports' notifications and the ticks until `done` holds, or the hang guard ends it;
  // returns done().
  bool RunUntil(const std::function<bool()>& done);
  bool RunUntilIdle() {
    return RunUntil([this] { return !station_->AnyRunning(); });
  }
  // Runs until the unit's log holds the line `text`.
  bool RunUntilUnitLine(int unit, const std::string& text);
  // Runs `ticks` ticks of the station (as a window's event loop does while a box is open).
  void RunTicks(int ticks);
  // The start-up search, until every unit answered.
  bool Search();
  // Lists `ports` as the units, in order, in the connection settings (other simulators' units
  // among them) and reads them.
  void ListPorts(const std::vector<std::string>& ports);

  // Selects the chip and loads `size` bytes of a pattern from the flash start (an Intel HEX file
  // in the program folder); the pattern's `seed` makes jobs differ.
  void LoadJob(uint32_t size, uint8_t seed = 1);
  // The bytes a chip holds once it is programmed with the loaded job: the image over the whole
  // main flash (0xFF past the data), with `patch` applied when given.
  std::vector<uint8_t> ExpectedChip() const;
  // What the simulated chip in `unit`'s socket holds: its size and digest as the simulator
  // prints them.
  std::string ChipLine(int unit);
  std::string DigestLine(int unit, const std::vector<uint8_t>& bytes) const;

  // How often the unit's log holds the line `text`.
  int CountUnitLines(int unit, const std::string& text) const;

  RecordingOperator op;

 private:
  TempDir dir_;
  std::unique_ptr<sim::testing::SimProcess> sim_;
  QueuedNotificationSink sink_;
  SystemClock clock_;
  std::unique_ptr<Station> station_;
  std::unique_ptr<cli::StationLoop> loop_;
  int ticks_ = 0;
};

}  // namespace tarvek::testing
