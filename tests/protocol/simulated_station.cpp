/*
 * Connects the host's link code to in-memory simulated units. Frames the host sends collect per
 * port in toUnit_, bytes the units emit collect in toHost_, and Pump moves both directions until
 * nothing is left to move, handing host-bound bytes to OnReceive through the dispatcher. Tick
 * advances every unit's clock by one step, runs unit supervision, then pumps; RunUntilIdle repeats
 * Tick while any unit is busy. The constructor selects a catalogue chip, loads a dummy driver,
 * creates the units and searches once, so a new station starts with its units connected.
 */
#include "tests/protocol/simulated_station.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/chip_selection.h"
#include "link/commands.h"
#include "link/receive_path.h"
#include "link/supervision.h"
#include "tests/support/driver_file_writer.h"

namespace tarvek::testing {

namespace {

// A nonzero result from SelectCatalogueChip for this part makes construction throw.
constexpr const char* kPart = "XMC1404-F064X0064";
constexpr uint32_t kDataFlashStart = 0x10F00000;

// A dummy driver whose five routines are distinct slices of its code, so that every command
// that carries one is longer than its fixed part.
void LoadDummyDriver(FlashDriver& driver) {
  DriverFileContent content;
  content.code = DummyDriverCode(1024);
  // Each routine is given as an offset and a length, and each slice starts where the previous one
  // ends: 64 to 264, then 264 to 360, then 360 to 660, and so on.
  content.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  const std::vector<uint8_t> plain = PlainDriverFile(content);
  // The rest of the image past the plain file is filled with 0xFF, and DriverSize records only the
  // file's own length.
  driver.DriverImage.assign(kDriverImageSize, 0xFF);
  std::copy(plain.begin(), plain.end(), driver.DriverImage.begin());
  driver.DriverSize = static_cast<uint16_t>(plain.size());
}

// Adds the host time spent inside its scope to the given total when it is destroyed.
class HostTimer {
 public:
  explicit HostTimer(uint64_t& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~HostTimer() {
    total_ += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
  }

 private:
  uint64_t& total_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  // Without the i>>8 term the pattern would repeat every 256 bytes, since 7 * 256 wraps to 0. With
  // seed 9, byte 0 is 9, byte 1 is 16, and byte 256 is 10, so each 256-byte page differs from the
  // one before.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return bytes;
}

SimulatedStation::SimulatedStation(int unitCount, Operator& anOperator, sim::UnitConfig config)
    : op(anOperator), dispatcher_(Context()) {
  if (unitCount < 0 || unitCount > kMaxUnits) throw std::invalid_argument("unit count");
  if (SelectCatalogueChip(chip, *images, kPart)) throw std::runtime_error("chip selection");
  LoadDummyDriver(driver);
  link->UnitCount = unitCount;
  // Send only queues the frame and always reports success; nothing reaches a unit until Pump runs.
  link->Send = [this](int port, std::span<const uint8_t> frame) {
    toUnit_[port].insert(toUnit_[port].end(), frame.begin(), frame.end());
    return true;
  };
  toUnit_.resize(unitCount);
  toHost_.resize(unitCount);
  for (int i = 0; i < unitCount; ++i) {
    sims_.push_back(std::make_unique<sim::SimUnit>(config));
    // Each unit's output is tied to its own index, i, so replies land in that unit's port queue.
    sims_.back()->SetOutputSink([this, i](std::span<const uint8_t> bytes) {
      toHost_[i].insert(toHost_[i].end(), bytes.begin(), bytes.end());
    });
  }
  Search();
}

void SimulatedStation::Pump() {
  std::vector<uint8_t> chunk;
  // Repeats until a whole pass moves nothing, because a reply the host receives can queue new
  // frames for a unit, and a unit fed those frames can reply again.
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < sims_.size(); ++i) {
      if (!toUnit_[i].empty()) {
        chunk.assign(toUnit_[i].begin(), toUnit_[i].end());
        toUnit_[i].clear();
        sims_[i]->Feed(chunk);
        moved = true;
      }
      while (!toHost_[i].empty()) {
        // The host receives at most ReceiveChunk bytes per OnReceive call, so a long reply reaches
        // the receive path split across several calls.
        const size_t n = std::min(ReceiveChunk, toHost_[i].size());
        chunk.assign(toHost_[i].begin(), toHost_[i].begin() + static_cast<std::ptrdiff_t>(n));
        toHost_[i].erase(toHost_[i].begin(), toHost_[i].begin() + static_cast<std::ptrdiff_t>(n));
        // The timer's scope is one loop pass, so hostNanoseconds sums only the time spent in
        // OnReceive.
        const HostTimer timer(hostNanoseconds);
        OnReceive(*link, static_cast<int>(i), chunk, dispatcher_);
        moved = true;
      }
    }
  }
}

void SimulatedStation::Tick() {
  for (auto& unit : sims_) unit->Tick(1);
  // Supervision runs after the units' clocks advance and before the replies are pumped.
  SuperviseUnits(Context());
  Pump();
}

bool SimulatedStation::AnyBusy() const {
  return std::any_of(units.UnitBusy.begin(), units.UnitBusy.end(), [](uint8_t b) { return b; });
}

// Pumps first so that commands already queued are delivered. It stops at maxTicks even if a unit
// is still busy and returns the number of ticks used, which is 0 when nothing was busy.
int SimulatedStation::RunUntilIdle(int maxTicks) {
  Pump();
  int ticks = 0;
  while (AnyBusy() && ticks < maxTicks) {
    Tick();
    ++ticks;
  }
  return ticks;
}

void SimulatedStation::Search() {
  const OperationContext ctx = Context();
  for (int i = 0; i < UnitCount(); ++i) {
    if (link->UnitConnected[i]) continue;
    // The receive buffer is reset so that leftover bytes on the port do not run into the search
    // reply.
    ResetReceiveBuffer(*link, i);
    SendSearch(ctx.Commands(), i);
  }
  Pump();
}

void SimulatedStation::LoadFlashPattern(uint32_t prgDataSize, uint8_t seed) {
  const auto pattern = PatternBytes(prgDataSize, seed);
  std::copy(pattern.begin(), pattern.end(),
            images->FlashImage.begin() + static_cast<std::ptrdiff_t>(chip.FlashImageOffset));
  images->PrgDataSize = prgDataSize;
  chip.ObjFileLoaded = true;
}

void SimulatedStation::AddDataFlash(uint32_t size, uint8_t seed) {
  chip.EepSize = size;
  chip.EepStartAddr = kDataFlashStart;
  // A size of 0x1800 gives an end address of 0x10F017FF.
  chip.EepEndAddr = kDataFlashStart + size - 1;
  sim::ChipGeometry geometry;
  geometry.eepStart = kDataFlashStart;
  geometry.eepSize = size;
  // Every unit gets a new chip with this geometry, so chip contents set before this call are
  // replaced.
  for (auto& unit : sims_) unit->InsertChip(sim::SimChip(geometry));
  const auto pattern = PatternBytes(size, seed);
  std::copy(pattern.begin(), pattern.end(), images->EepImage.begin());
}

std::span<const uint8_t> SimulatedStation::FlashProgramRange() const {
  // The span runs PrgDataSize bytes from the chip's offset in the flash image, which is the range
  // LoadFlashPattern fills.
  return std::span<const uint8_t>(images->FlashImage)
      .subspan(chip.FlashImageOffset, images->PrgDataSize);
}

}  // namespace tarvek::testing
