#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/operator.h"
#include "core/random_source.h"
#include "files/flash_driver.h"
#include "link/firmware_file.h"
#include "link/operation_context.h"
#include "link/operation_state.h"
#include "link/reply_dispatch.h"
#include "link/unit_link.h"
#include "sim/sim_unit.h"
#include "station/station_state.h"

namespace tarvek::testing {

// The host's link layer with the state the station owns, wired in-process to simulated programmer
// units, byte for byte: frames the host sends go to the unit's Feed, what the unit sends comes back
// through OnReceive in receive events of at most `ReceiveChunk` bytes. Both directions are queued
// and delivered by Pump(), so neither side is re-entered from inside the other (a real serial
// component delivers from its own event queue, too). Time passes only in Tick().
class SimulatedStation : public StationState {
 public:
  // `unitCount` units with a selected 64 KB catalogue chip (flash 0x10001000..0x10010FFF) in each
  // socket, searched and connected, a dummy flash driver loaded and blank images.
  SimulatedStation(int unitCount, Operator& op, sim::UnitConfig config = {});
  SimulatedStation(const SimulatedStation&) = delete;
  SimulatedStation& operator=(const SimulatedStation&) = delete;

  OperationContext Context() {
    return {*link, units, chip, *images, job, driver, firmware, random, op};
  }

  // Delivers queued bytes both ways until both sides are quiet.
  void Pump();
  // One 10 ms supervision tick: the units' clocks, the host's supervision, then the bytes.
  void Tick();
  // Pumps and ticks until no unit is busy or `maxTicks` ticks have passed; the ticks used.
  int RunUntilIdle(int maxTicks = 5000);
  // Sends the search probe to every unit that is not connected and handles the answers.
  void Search();
  bool AnyBusy() const;

  sim::SimUnit& Unit(int unit) { return *sims_[unit]; }
  int UnitCount() const { return static_cast<int>(sims_.size()); }

  // Fills the programming range of the main-flash image with a pattern that holds every byte
  // value (the frame bytes C0 and DB among them) and sets PrgDataSize.
  void LoadFlashPattern(uint32_t prgDataSize, uint8_t seed = 1);
  // Gives every simulated chip (and the host's chip) a data flash of `size` bytes and fills the
  // host's EEP image with a pattern.
  void AddDataFlash(uint32_t size, uint8_t seed = 7);
  // The part of the main-flash image that PrgDataSize covers.
  std::span<const uint8_t> FlashProgramRange() const;

  StdRandomSource random{12345};
  Operator& op;

  // Largest piece of one receive event on the host (2048 as the serial component delivers).
  size_t ReceiveChunk = kMaxReceiveChunk;
  // Host time spent in the link layer (receive path, dispatch, handlers, builders) during Pump.
  uint64_t hostNanoseconds = 0;

 private:
  std::vector<std::unique_ptr<sim::SimUnit>> sims_;
  std::vector<std::deque<uint8_t>> toUnit_;
  std::vector<std::deque<uint8_t>> toHost_;
  ReplyDispatcher dispatcher_;
};

// Bytes 0..n-1 of a pattern with every byte value, shifted by `seed`.
std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed);

}  // namespace tarvek::testing
