#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/file_io.h"
#include "link/commands.h"
#include "link/firmware_file.h"
#include "link/firmware_upgrade.h"
#include "link/receive_path.h"
#include "link/starters.h"
#include "link/unit_report.h"
#include "station/project_job.h"
#include "station/serial_numbers.h"
#include "station/station.h"

// The start-up timer (search, new searches after upgrades, the command line's project download),
// the end of a download-only run, the off-line start and the firmware upgrade command.

namespace tarvek {

namespace {

constexpr const char* kNoDeviceText = "未找到设备！";
constexpr const char* kGreeting = "Hello ZentroVuzU-MAR User! ------ ";

}  // namespace

bool Station::StartUp(const StartupOptions& options) {
  bool clean = true;
  const auto step = [&](const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& error) {
      clean = false;
      watch_.ShowError(error.what());
    }
  };
  state_.link->UnitCount = 1;

  // The log configuration; an unreadable file leaves the defaults.
  LogConfig config;
  step([&] { LoadLogConfig(setup_.appDir, config); });
  productionLogStarted_ = true;
  ConfigureProductionLog(config);

  // The chip state, before the run's: the run's reset decides the values both name.
  ResetChipState();
  if (options.chipStateReset) options.chipStateReset();
  ResetRunState();

  step([&] { LoadConnectionSettings(); });
  if (options.unitsListed) options.unitsListed();
  DeleteStaleDownloadResult();
  watch_.Log(kGreeting);
  step([&] { ReadFirmwareFile(options.logMissingFirmware); });
  step([&] { ReadStationSettings(); });
  // Before the first unit is searched: an upgrade is an operation with a record too.
  if (!OpenRecords(options.records)) clean = false;
  SetCommandLine(options.commandLine);
  if (options.searchUnits) StartStartupTimer();
  return clean;
}

void Station::ConfigureProductionLog(const LogConfig& config) {
  productionLog_->Configure(config);
}

void Station::ShutDown() {
  CloseAllPorts();
  // The last operations' records, their final lines in.
  DeliverRecords();
  if (productionLogStarted_) productionLog_->WriteProductionLog();
}

void Station::SetCommandLine(const std::vector<std::string>& parameters) {
  state_.units.DownloadOnly = false;
  cmdProjectDownloaded_ = false;
  CmdProjectGiven_ = !parameters.empty();
  CmdProjectPath_.clear();
  if (!CmdProjectGiven_) return;
  state_.units.DownloadDoneCount = 0;
  state_.units.UnitDownloadDone.fill(0);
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

void Station::StartupTimerTick() {
  if (FirstSearchPending_) {
    FirstSearchPending_ = false;
    try {
      Search();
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
    // The timer also runs for the search after an upgrade from the menu: by then the operator
    // may have set up another job, which a second download would replace.
    if (CmdProjectGiven_ && !cmdProjectDownloaded_) {
      cmdProjectDownloaded_ = true;
      StartupDownload();
    }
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
    const bool loaded = loadProject_
                            ? loadProject_(CmdProjectPath_)
                            : LoadProjectFile(*this, CmdProjectPath_, true) == kProjectLoaded;
    if (!loaded) return;
  } catch (const std::exception& failure) {
    watch_.ShowError(failure.what());
    return;
  }
  // The same rule as the Download button: a number no unit could write is no job to download,
  // and a download-only run that refuses it writes no result file.
  if (const auto refusal = OfflineSerialNumberRefusal(state_.chip, state_.job)) {
    watch_.Log(*refusal);
    watch_.ShowMessage(*refusal);
    return;
  }
  // The project's own job settings go to the units as they are; their numbers go to the ledger.
  if (!ClaimSerialNumbers(UnitCommand::Download, nullptr, /*everyListedUnit=*/true)) return;
  const OperationContext ctx = Context();
  const JobIdentity job = CurrentJob();
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    ResetReceiveBuffer(*state_.link, unit);
    recorder_.Begin(unit, RecordStart(unit, OperationName(UnitCommand::Download), job));
    StartDownload(ctx, unit);
    ArmBound(UnitCommand::Download, unit);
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
  if (RefuseWhileRunning()) return;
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

void Station::ShowSearchEnd() {
  const int found = state_.units.FoundCount;
  if (search_.TakeEnded()) {
    searchCountShown_ = true;
  } else if (!searchCountShown_ || search_.Searching() ||
             (found == countedFound_ && watch_.DeviceInfoShown() == countedPanelChanges_)) {
    return;
  }
  countedFound_ = found;
  countedPanelChanges_ = watch_.DeviceInfoShown();
  // The panel keeps the last answer's text; a search nobody answered does not stay on its
  // "searching" text.
  std::string text = watch_.DeviceInfo();
  if (text.empty() || text == kSearchingDevicesText) text = kNoDeviceText;
  const int configured = std::clamp(state_.link->UnitCount, 0, kMaxUnits);
  setup_.op.ShowDeviceInfo(StrPrintf("%s  (找到 %d/%d)", text.c_str(), found, configured));
}

void Station::DoFirmwareUpgrade1Click() {
  if (RefuseWhileRunning()) return;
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

}  // namespace tarvek
