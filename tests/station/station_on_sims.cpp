/*
 * Builds a harness that runs a real Station in-process against a simulator process's units. The
 * constructor writes a flash driver and a firmware file into a temporary program folder, starts
 * the simulator with that folder as its config dir, then builds the Station and a StationLoop over
 * the shared notification sink. The run helpers drive that loop until a predicate holds, bounded
 * by the simulator's hang guard. ListPorts rewrites the connection settings before Search looks
 * for units. ExpectedChip and DigestLine give the line that ChipLine must match once a loaded job
 * is programmed.
 */
#include "tests/station/station_on_sims.h"

#include <algorithm>
#include <filesystem>

#include "core/str_printf.h"
#include "sim/sim_chip.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/pattern_hex.h"

namespace tarvek::testing {

StationOnSims::StationOnSims(std::vector<std::string> simArgs) {
  DriverFileContent driver;
  driver.code = DummyDriverCode(1024);
  driver.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  std::filesystem::create_directories(dir_.path() / "KorvatDRVs");
  WriteBytes(dir_.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(driver));
  FirmwareFileContent firmware;
  firmware.version = "V1.0";
  firmware.payload = DummyFirmwarePayload(0x1400);
  WriteBytes(dir_.File("ZentroInfin.FWR"), FirmwareFile(firmware));
  // The simulator gets the same temporary folder as the station, so both read the files written
  // above.
  simArgs.insert(simArgs.end(), {"--config-dir", dir_.path().string()});
  sim_ = std::make_unique<sim::testing::SimProcess>(simArgs);
  station_ = std::make_unique<Station>(StationSetup{.appDir = dir_.path().string(),
                                                    .devices = {},
                                                    .driverCopyFolder = dir_.path().string(),
                                                    .op = op,
                                                    .sink = sink_,
                                                    .clock = clock_});
  loop_ = std::make_unique<cli::StationLoop>(*station_, sink_);
  // ticks_ counts the loop's ticks; RunTicks measures from this counter.
  loop_->OnTick([this] { ++ticks_; });
  // The program's start-up; the test lists its units and searches when it is ready.
  station_->StartUp({.logMissingFirmware = false, .searchUnits = false});
}

StationOnSims::~StationOnSims() {
  // Runs before any member is destroyed, so the ports close while the loop, station and simulator
  // all still exist.
  station_->CloseAllPorts();
}

bool StationOnSims::RunUntil(const std::function<bool()>& done) {
  return loop_->RunUntil(done, sim::testing::kHangGuard);
}

bool StationOnSims::RunUntilUnitLine(int unit, const std::string& text) {
  return RunUntil([&] { return CountUnitLines(unit, text) > 0; });
}

void StationOnSims::RunTicks(int ticks) {
  // The target is fixed once: with ticks_ at 10, RunTicks(600) waits for 610. The result of
  // RunUntil is dropped, so a hang-guard stop returns silently.
  const int until = ticks_ + ticks;
  RunUntil([&] { return ticks_ >= until; });
}

void StationOnSims::ListPorts(const std::vector<std::string>& ports) {
  std::string text = "; units of the test\n[Connection]\n";
  // Units are numbered from 1: ports {a, b} give "DEV1=a" and "DEV2=b".
  for (size_t i = 0; i < ports.size(); ++i)
    text += StrPrintf("DEV%zu=%s\n", i + 1, ports[i].c_str());
  // The file must be written before LoadConnectionSettings, which reads the new list.
  dir_.Write("ConfigZpg.ini", text);
  station_->LoadConnectionSettings();
}

bool StationOnSims::Search() {
  station_->StartStartupTimer();
  return RunUntil([this] { return !station_->StartupTimerActive(); });
}

void StationOnSims::LoadJob(uint32_t size, uint8_t seed) {
  // kChip is selected only when no chip is selected yet, so an earlier choice stays.
  if (!station_->State().chip.ChipSelected) station_->SelectChipByName(kChip);
  // The file name comes from the seed, so seed 1 always writes job1.hex and reloading a seed
  // overwrites its file.
  const std::string path = dir_.Write(StrPrintf("job%u.hex", static_cast<unsigned>(seed)),
                                      PatternHexFile(kFlashStart, size, seed));
  station_->LoadObjectFile(path);
}

std::vector<uint8_t> StationOnSims::ExpectedChip() const {
  const StationState& state = station_->State();
  const auto& image = state.images->FlashImage;
  const auto first = image.begin() + state.chip.FlashImageOffset;
  // Takes MainFlashSize bytes starting at FlashImageOffset, for example 65536 bytes for the 64 KB
  // default chip.
  return {first, first + state.chip.MainFlashSize};
}

std::string StationOnSims::ChipLine(int unit) {
  // Units are zero-based here but one-based in the simulator: unit 0 sends "chip 1" and reads the
  // line starting "chip 1:".
  sim_->WriteInput(StrPrintf("chip %d\n", unit + 1));
  return sim_->ReadLineStartingWith(StrPrintf("chip %d:", unit + 1));
}

std::string StationOnSims::DigestLine(int unit, const std::vector<uint8_t>& bytes) const {
  // The byte count in decimal and the digest as 16 hex digits, so the text can be compared whole
  // with ChipLine.
  return StrPrintf("chip %d: %zu %016llx", unit + 1, bytes.size(),
                   static_cast<unsigned long long>(sim::ContentDigest(bytes)));
}

int StationOnSims::CountUnitLines(int unit, const std::string& text) const {
  // Only lines equal to text in full are counted; a line that merely contains it does not count.
  return static_cast<int>(std::count_if(op.unitLog[unit].begin(), op.unitLog[unit].end(),
                                        [&](const std::string& line) { return line == text; }));
}

}  // namespace tarvek::testing
