#include "station/station.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/chip_selection.h"
#include "core/str_printf.h"
#include "core/typed_number.h"
#include "files/file_error.h"
#include "files/file_io.h"
#include "link/commands.h"
#include "link/firmware_file.h"
#include "link/firmware_upgrade.h"
#include "link/receive_path.h"
#include "link/starters.h"
#include "link/supervision.h"
#include "link/unit_report.h"
#include "serial/comm_types.h"
#include "station/project_job.h"
#include "station/run_state.h"
#include "station/serial_numbers.h"

namespace tarvek {

namespace {

// The start-up timer runs every 50 ms, every fifth tick of the 10 ms supervision.
constexpr int kTicksPerStartupTick = 5;
// The pause before the units are searched again after their firmware upgrades (500 ms).
constexpr int kRescanPauseTicks = 50;
// Searches after upgrades, at most: a unit that comes back from every upgrade still outdated would
// otherwise be upgraded for ever.
constexpr int kMaxRescans = 3;

using Starter = void (*)(const OperationContext& ctx, int unit);

void StartEraseCommand(const OperationContext& ctx, int unit) {
  StartErase(ctx, "执行芯片擦除......", unit);
}

// The table of the commands on every unit: whether they need loaded data, whether a blank log
// line goes first, what UnitAutoSeq becomes, and the starter.
struct EveryUnitCommand {
  bool needsData;
  bool blankLine;
  std::optional<uint8_t> autoSeq;
  Starter start;
};

EveryUnitCommand EveryUnitTable(UnitCommand command) {
  switch (command) {
    case UnitCommand::Download:
      return {true, true, std::nullopt, StartDownload};
    case UnitCommand::AutoProgram:
      return {true, true, uint8_t{1}, StartAutoProgram};
    case UnitCommand::BlankCheck:
      return {false, true, uint8_t{0}, StartBlankCheck};
    case UnitCommand::Erase:
      return {false, true, uint8_t{0}, StartEraseCommand};
    case UnitCommand::Program:
      return {true, true, uint8_t{0}, StartProgFlash};
    case UnitCommand::Verify:
      return {true, true, uint8_t{0}, StartVerifyFlash};
    case UnitCommand::WriteBmi:
      return {false, true, uint8_t{0}, StartWriteBmi};
    case UnitCommand::WriteEep:
      return {true, false, uint8_t{0}, StartProgEep};
    default:
      return {false, false, std::nullopt, nullptr};
  }
}

Starter FirstUnitStarter(UnitCommand command) {
  switch (command) {
    case UnitCommand::ReadMain:
      return StartReadFlash;
    case UnitCommand::ReadEep:
      return StartReadEep;
    case UnitCommand::ReadBmi:
      return StartReadBmi;
    case UnitCommand::ReadChecksum:
      return StartReadChecksum;
    default:
      return nullptr;
  }
}

constexpr const char* kSelectChipFirst = "请先选择芯片型号！";
constexpr const char* kLoadFileFirst = "请先加载目标文件！";
constexpr const char* kConnectDevice = "请连接好设备！";

}  // namespace

Station::Station(StationSetup setup)
    : setup_(std::move(setup)),
      state_(setup_.flashImageSize),
      ownRandom_(setup_.random ? nullptr : std::make_unique<StdRandomSource>()),
      random_(setup_.random ? setup_.random : ownRandom_.get()),
      watch_(setup_.op) {
  if (setup_.appDir.empty() || setup_.appDir.back() != '/') setup_.appDir += '/';
  ports_ = std::make_unique<UnitPorts>(setup_.sink, Context(), state_.box);
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ports_->Comm(unit).OnRequestHangup = [this, unit](TComm&) {
      hungUp_[unit] = true;
      ports_->RequestHangup(unit);
      if (onHangup_) onHangup_(unit);
    };
  }
}

Station::~Station() {
  ports_.reset();
}

void Station::ResetChipState() {
  ChipDescriptor& chip = state_.chip;
  MemoryImages& images = *state_.images;
  chip.MainFlashSize = 0x20000;
  images.PrgDataSize = 0x20000;
  chip.FlashPageSize = 1024;
  chip.ChipSeriesCode = 0;
  chip.ChipFamilyCode = 0x58;
  chip.ChipIndex = 0;
  chip.EepSize = 0;
  for (const size_t byte : {0, 1, 2, 4, 5, 6, 7}) chip.ChipCfg[byte] = 0;
  state_.job.CfgByte8 = state_.job.CfgByte9 = 0;
  state_.job.ReadLen = 64;
  state_.job.SnAddr = 0xFFFFFF;
  chip.ObjFileLoaded = false;
  chip.ChipSelected = false;
  chip.OptionStartAddr = 0x1FFFF800;
  std::fill(images.EepImage.begin(), images.EepImage.end(), 0xFF);
  std::fill(images.FlashImage.begin(), images.FlashImage.end(), 0xFF);
  std::fill(images.ChipOptionData.begin(), images.ChipOptionData.end(), 0x00);
}

void Station::ResetRunState() {
  tarvek::ResetRunState(state_.chip, *state_.images, state_.job, *state_.link, state_.units);
  hungUp_.fill(false);
  started_.fill(false);
}

void Station::LoadConnectionSettings() {
  state_.box.Clear();
  tarvek::LoadConnectionSettings(PortSources{setup_.appDir, setup_.devices}, state_.box,
                                 state_.link->UnitCount, ports_->Comms());
}

void Station::DeleteStaleDownloadResult() {
  std::error_code error;
  std::filesystem::remove(setup_.appDir + kDownloadResultFileName, error);
}

void Station::ReadFirmwareFile(bool logIt) {
  const std::string path = setup_.appDir + kFirmwareFileName;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    LoadFirmwareFile(state_.firmware, path);
    return;
  }
  state_.firmware.FirmwareFilePresent = false;
  const std::string text = StrPrintf("文件\"%s\"没有找到，请确认！", path.c_str());
  if (logIt) watch_.Log(text);
  watch_.ShowMessage(text);
}

void Station::SetCommandLine(const std::vector<std::string>& parameters) {
  state_.units.DownloadOnly = false;
  CmdProjectGiven_ = !parameters.empty();
  CmdProjectPath_.clear();
  if (!CmdProjectGiven_) return;
  state_.units.DownloadDoneCount = 0;
  CmdProjectPath_ = parameters[0];
  if (parameters.size() > 1) {
    std::string second = parameters[1];
    for (char& c : second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    state_.units.DownloadOnly = second == "OFF";
  }
}

void Station::StartStartupTimer() {
  FirstSearchPending_ = true;
  startupTimerActive_ = true;
  rescans_ = rescanCountdown_ = 0;
  searchError_.clear();
}

void Station::ChipChange(std::string_view editText) {
  tarvek::ChipChange(state_.chip, editText, watch_, [this] {
    driverGood_ = LoadFlashDriver(state_.driver, state_.chip.ChipName, setup_.appDir,
                                  setup_.driverCopyFolder, watch_);
  });
}

bool Station::SelectChipByName(std::string_view part) {
  if (const auto refused = SelectCatalogueChip(state_.chip, *state_.images, part)) {
    watch_.ShowMessage(*refused);
    return false;
  }
  ChipChange(state_.chip.ChipName);
  return true;
}

template <typename Load>
bool Station::WatchedLoad(Load load) {
  if (!state_.chip.ChipSelected) {
    watch_.ShowMessage(kSelectChipFirst);
    return false;
  }
  watch_.BeginLoad();
  try {
    const bool loaded = load();
    watch_.EndLoad();
    return loaded;
  } catch (...) {
    watch_.EndLoad();
    throw;
  }
}

bool Station::LoadObjectFile(const std::string& path) {
  watch_.ForgetLoadProblems();
  return WatchedLoad([&] { return LoadObject(state_.chip, *state_.images, watch_, path); });
}

bool Station::LoadMoreObjectFile(const std::string& path) {
  return WatchedLoad([&] { return LoadMoreObject(state_.chip, *state_.images, watch_, path); });
}

bool Station::LoadEepFile(const std::string& path) {
  return WatchedLoad([&] { return LoadEepData(state_.chip, *state_.images, watch_, path); });
}

bool Station::SaveMemoryFile(const std::string& path, SaveFormat format) {
  return SaveMemory(state_.chip, *state_.images, path, format);
}

bool Station::SaveEepFile(const std::string& path) {
  SaveEepData(state_.chip, *state_.images, path);
  return true;
}

bool Station::LoadReplacingJob(const std::function<bool()>& load) {
  watch_.ForgetLoadProblems();
  watch_.BeginLoad();
  try {
    const bool loaded = load();
    watch_.EndLoad();
    return loaded;
  } catch (...) {
    watch_.EndLoad();
    throw;
  }
}

int Station::JobProblems() const {
  const bool driverMissing =
      state_.chip.ChipSelected && state_.chip.NeedFlashDriver && !driverGood_;
  return watch_.LoadProblems() + (driverMissing ? 1 : 0);
}

void Station::FindDevices() {
  hungUp_.fill(false);
  search_.BitBtnFindDevClick(*ports_, PortSources{setup_.appDir, setup_.devices});
}

bool Station::BuildJob() {
  try {
    BuildJobSettings(state_.controls, state_.chip, *state_.images, state_.job);
    return true;
  } catch (const IntegerConversionError& error) {
    watch_.ShowError(error.what());
    return false;
  }
}

bool Station::RunCommand(UnitCommand command) {
  return RunsOnFirstUnit(command) ? StartOnFirstUnit(command) : StartOnEveryUnit(command);
}

bool Station::StartOnEveryUnit(UnitCommand command) {
  const EveryUnitCommand entry = EveryUnitTable(command);
  // Auto Program and Program number their chips; the number and its address are read first.
  std::optional<OnlineSerialNumbers> serials;
  if (command == UnitCommand::AutoProgram || command == UnitCommand::Program) {
    try {
      serials.emplace(state_.controls);
    } catch (const IntegerConversionError& error) {
      watch_.ShowError(error.what());
      return false;
    }
  }
  if (!state_.chip.ChipSelected) {
    watch_.ShowMessage(kSelectChipFirst);
    return false;
  }
  if (entry.needsData && !state_.chip.ObjFileLoaded) {
    watch_.ShowMessage(kLoadFileFirst);
    return false;
  }
  if (entry.blankLine) watch_.Log("");
  if (!BuildJob()) return false;
  if (serials && !serials->Prepare(state_.chip, *state_.images, state_.job, watch_)) return false;
  if (command == UnitCommand::Download) {
    if (const auto refusal = OfflineSerialNumberRefusal(state_.chip, state_.job)) {
      watch_.ShowMessage(*refusal);
      return false;
    }
  }
  started_.fill(false);
  const OperationContext ctx = Context();
  const auto start = [&](int unit) {
    started_[unit] = true;
    hungUp_[unit] = false;
    entry.start(ctx, unit);
  };
  if (serials) {
    serials->StartUnits(ctx, entry.autoSeq, start, state_.controls, state_.job);
  } else {
    StartOnIdleUnits(ctx, entry.autoSeq, start);
  }
  return true;
}

bool Station::StartOnFirstUnit(UnitCommand command) {
  constexpr int kFirstUnit = 0;
  if (!state_.chip.ChipSelected) {
    watch_.ShowMessage(kSelectChipFirst);
    return false;
  }
  // Chip information alone is read without building the job.
  if (command != UnitCommand::ReadChipInfo && command != UnitCommand::ReadAddress && !BuildJob()) {
    return false;
  }
  if (!state_.link->UnitConnected[kFirstUnit]) {
    watch_.ShowMessage(kConnectDevice);
    return false;
  }
  const OperationContext ctx = Context();
  started_.fill(false);
  started_[kFirstUnit] = true;
  switch (command) {
    case UnitCommand::ReadChipInfo:
      StartReadChipInfo(ctx);
      break;
    case UnitCommand::ReadAddress:
      if (!BuildJob()) return false;
      watch_.AskReadAddress(state_.job.ReadAddr, state_.job.ReadLen);
      StartReadAddress(ctx);
      break;
    default:
      FirstUnitStarter(command)(ctx, kFirstUnit);
      break;
  }
  return true;
}

void Station::Tick() {
  SuperviseUnits(Context());
  for (int unit = 0; unit < kMaxUnits; ++unit) ports_->ReplayHeld(unit);
  search_.Tick(*ports_);
  if (rescanCountdown_ > 0 && --rescanCountdown_ == 0) {
    try {
      FindDevices();
    } catch (const std::exception& error) {
      searchError_ = error.what();
      watch_.ShowError(searchError_);
    }
  }
  OfflineStartTick();
  if (++ticks_ % kTicksPerStartupTick == 0 && startupTimerActive_) StartupTimerTick();
  // Only a download-only run of the command line ends in the result file; the companion's
  // downloads that leave the units in their normal mode do not.
  if (CmdProjectGiven_ && !downloadResultWritten_ && DownloadOnlyRunComplete(state_.units)) {
    FinishDownloadOnlyRun();
  }
}

void Station::StartupTimerTick() {
  if (FirstSearchPending_) {
    FirstSearchPending_ = false;
    try {
      FindDevices();
    } catch (const std::exception& error) {
      searchError_ = error.what();
      watch_.ShowError(searchError_);
    }
  }
  // Upgraded units restart: whatever they answered before is stale, so a new search follows every
  // round of upgrades, even when every unit had been counted.
  if (AnyUpgradeRunning() || rescanCountdown_ > 0) return;
  if (state_.units.RescanAfterUpgrade && rescans_ < kMaxRescans) {
    state_.units.RescanAfterUpgrade = false;
    ++rescans_;
    rescanCountdown_ = kRescanPauseTicks;
    return;
  }
  if (state_.units.FoundCount >= state_.link->UnitCount && !search_.Probing()) {
    startupTimerActive_ = false;
    if (CmdProjectGiven_) StartupDownload();
  }
}

void Station::StartupDownload() {
  std::error_code error;
  if (!std::filesystem::exists(CmdProjectPath_, error)) {
    const std::string text = StrPrintf("文件%s没有找到！", CmdProjectPath_.c_str());
    watch_.Log(text);
    watch_.ShowMessage(text);
    return;
  }
  // A project that did not load leaves the job as it was, most likely no job at all: nothing of
  // it is downloaded.
  try {
    const bool loaded = loadProject_ ? loadProject_(CmdProjectPath_)
                                     : LoadProjectFile(*this, CmdProjectPath_, true) ==
                                           kProjectLoaded;
    if (!loaded) return;
  } catch (const std::exception& failure) {
    watch_.ShowError(failure.what());
    return;
  }
  const OperationContext ctx = Context();
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    ResetReceiveBuffer(*state_.link, unit);
    StartDownload(ctx, unit);
  }
}

void Station::FinishDownloadOnlyRun() {
  downloadResultWritten_ = true;
  try {
    WriteWholeFile(setup_.appDir + kDownloadResultFileName, "Download Success\r\n");
  } catch (const FileError& failure) {
    watch_.ShowError(failure.what());
    return;
  }
  if (onDownloadOnlyDone_) onDownloadOnlyDone_();
}

void Station::StartOfflineProgrm1Click() {
  watch_.Log("开始脱机编程......");
  state_.box.Clear();
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    ResetReceiveBuffer(*state_.link, unit);
    state_.link->UnitConnected[unit] = 0;
    state_.units.UnitBusy[unit] = 0;
    SetGaugeProgress(Context(), 0, unit);
    ports_->Comm(unit).ClosePort();
  }
  offlineNext_ = -1;
  offlineCountdown_ = 0;
  try {
    LoadConnectionSettings();
  } catch (const std::exception& failure) {
    watch_.ShowError(failure.what());
    return;
  }
  offlineNext_ = 0;
  OfflineStartTick();
}

void Station::OfflineStartTick() {
  constexpr int kOpenPauseTicks = 3;
  if (offlineNext_ < 0) return;
  if (offlineCountdown_ > 0) {
    if (--offlineCountdown_ > 0) return;
    const int unit = offlineNext_ - 1;
    if (ports_->Comm(unit).IsOpen()) SendStartOffline(Context().Commands(), unit);
  }
  const int count =
      std::min({state_.link->UnitCount, kMaxUnits, static_cast<int>(state_.box.entries.size())});
  if (offlineNext_ >= count) {
    offlineNext_ = -1;
    return;
  }
  const int unit = offlineNext_++;
  state_.link->UnitTimeout[unit] = 300;
  TComm& comm = ports_->Comm(unit);
  comm.SetCommName(state_.box.entries[unit]);
  try {
    comm.OpenPort();
  } catch (const std::exception& failure) {
    offlineNext_ = -1;
    watch_.ShowError(failure.what());
    return;
  }
  offlineCountdown_ = kOpenPauseTicks;
}

void Station::DoFirmwareUpgrade1Click() {
  tarvek::DoFirmwareUpgrade(Context(), state_.firmware, setup_.appDir + kFirmwareFileName);
  // The units restart after their upgrade: the start-up timer searches them again.
  if (state_.units.RescanAfterUpgrade) {
    startupTimerActive_ = true;
    rescans_ = 0;
  }
}

bool Station::EveryOpenUnitAnswered() const {
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    if (ports_->Comm(unit).IsOpen() && !state_.link->UnitConnected[unit]) return false;
  }
  return true;
}

bool Station::StartupSearchSettled(int answerWaitTicks) const {
  if (!startupTimerActive_) return true;
  if (FirstSearchPending_ || search_.Probing() || rescanCountdown_ > 0) return false;
  if (!searchError_.empty()) return true;
  if (AnyRunning()) return false;
  if (state_.units.RescanAfterUpgrade && rescans_ < kMaxRescans) return false;
  return EveryOpenUnitAnswered() || search_.TicksSinceLastProbe() >= answerWaitTicks;
}

void Station::CloseAllPorts() {
  for (int unit = 0; unit < kMaxUnits; ++unit) ports_->Comm(unit).ClosePort();
}

std::string Station::PortOf(int unit) {
  return ports_->Comm(unit).CommName();
}

bool Station::Running(int unit) const {
  return state_.units.UnitBusy[unit] && !hungUp_[unit];
}

bool Station::AnyRunning() const {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (Running(unit)) return true;
  }
  return false;
}

bool Station::AnyUpgradeRunning() const {
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    if (state_.units.UnitUpgrading[unit] && Running(unit)) return true;
  }
  return false;
}

}  // namespace tarvek
