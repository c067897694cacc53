#include "tests/station/station_on_sims.h"

#include <algorithm>
#include <filesystem>

#include "core/str_printf.h"
#include "sim/sim_chip.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"

namespace tarvek::testing {

namespace {

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::string record = StrPrintf(":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                                 static_cast<unsigned>(type));
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  for (const uint8_t b : data) {
    record += StrPrintf("%02X", b);
    sum += b;
  }
  return record + StrPrintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

std::string PatternHexFile(uint32_t address, uint32_t size, uint8_t seed) {
  std::string text;
  uint32_t segment = 0xFFFFFFFF;
  for (uint32_t at = 0; at < size; at += 16) {
    const uint32_t here = address + at;
    if ((here >> 16) != segment) {
      segment = here >> 16;
      text += HexRecord(4, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
    }
    std::vector<uint8_t> data;
    for (uint32_t i = at; i < std::min(size, at + 16); ++i) {
      data.push_back(static_cast<uint8_t>((i * 7 + seed * 13 + (i >> 8)) & 0xFF));
    }
    text += HexRecord(0, static_cast<uint16_t>(here & 0xFFFF), data);
  }
  return text + ":00000001FF\n";
}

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
  simArgs.insert(simArgs.end(), {"--config-dir", dir_.path().string()});
  sim_ = std::make_unique<sim::testing::SimProcess>(simArgs);
  station_ = std::make_unique<Station>(StationSetup{.appDir = dir_.path().string(),
                                                    .devices = {},
                                                    .driverCopyFolder = dir_.path().string(),
                                                    .op = op,
                                                    .sink = sink_,
                                                    .clock = clock_});
  loop_ = std::make_unique<cli::StationLoop>(*station_, sink_);
  loop_->OnTick([this] { ++ticks_; });
  station_->ResetChipState();
  station_->ResetRunState();
  station_->LoadConnectionSettings();
  station_->ReadFirmwareFile(false);
}

StationOnSims::~StationOnSims() {
  station_->CloseAllPorts();
}

bool StationOnSims::RunUntil(const std::function<bool()>& done) {
  return loop_->RunUntil(done, sim::testing::kHangGuard);
}

bool StationOnSims::RunUntilUnitLine(int unit, const std::string& text) {
  return RunUntil([&] { return CountUnitLines(unit, text) > 0; });
}

void StationOnSims::RunTicks(int ticks) {
  const int until = ticks_ + ticks;
  RunUntil([&] { return ticks_ >= until; });
}

void StationOnSims::ListPorts(const std::vector<std::string>& ports) {
  std::string text = "; units of the test\n[Connection]\n";
  for (size_t i = 0; i < ports.size(); ++i)
    text += StrPrintf("DEV%zu=%s\n", i + 1, ports[i].c_str());
  dir_.Write("ConfigZpg.ini", text);
  station_->LoadConnectionSettings();
}

bool StationOnSims::Search() {
  station_->StartStartupTimer();
  return RunUntil([this] { return !station_->StartupTimerActive(); });
}

void StationOnSims::LoadJob(uint32_t size, uint8_t seed) {
  if (!station_->State().chip.ChipSelected) station_->SelectChipByName(kChip);
  const std::string path = dir_.Write(StrPrintf("job%u.hex", static_cast<unsigned>(seed)),
                                      PatternHexFile(kFlashStart, size, seed));
  station_->LoadObjectFile(path);
}

std::vector<uint8_t> StationOnSims::ExpectedChip() const {
  const StationState& state = station_->State();
  const auto& image = state.images->FlashImage;
  const auto first = image.begin() + state.chip.FlashImageOffset;
  return {first, first + state.chip.MainFlashSize};
}

std::string StationOnSims::ChipLine(int unit) {
  sim_->WriteInput(StrPrintf("chip %d\n", unit + 1));
  return sim_->ReadLineStartingWith(StrPrintf("chip %d:", unit + 1));
}

std::string StationOnSims::DigestLine(int unit, const std::vector<uint8_t>& bytes) const {
  return StrPrintf("chip %d: %zu %016llx", unit + 1, bytes.size(),
                   static_cast<unsigned long long>(sim::ContentDigest(bytes)));
}

int StationOnSims::CountUnitLines(int unit, const std::string& text) const {
  return static_cast<int>(std::count_if(op.unitLog[unit].begin(), op.unitLog[unit].end(),
                                        [&](const std::string& line) { return line == text; }));
}

}  // namespace tarvek::testing
