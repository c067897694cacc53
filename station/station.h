#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/operator.h"
#include "core/random_source.h"
#include "files/object_loading.h"
#include "serial/connection_settings.h"
#include "serial/notification_sink.h"
#include "serial/unit_ports.h"
#include "station/device_search.h"
#include "station/log_config.h"
#include "station/production_log.h"
#include "station/record_store.h"
#include "station/station_settings.h"
#include "station/station_state.h"
#include "station/unit_command.h"
#include "station/unit_recorder.h"
#include "station/watching_operator.h"

namespace tarvek {

// The answer to a command that would take a running unit's port, data or job away from it.
inline constexpr const char* kRefusedWhileRunning =
    "有设备正在执行操作，请等待所有设备操作结束后再执行此命令！";

// The result file of a download-only run, in the program's folder.
inline constexpr const char* kDownloadResultFileName = "ResDW.Txt";

// What a front end lends the station for its lifetime.
struct StationSetup {
  // The program's folder, with its trailing '/': the connection settings, the flash driver, the
  // firmware file and the download result file are looked up there.
  std::string appDir;
  // Where the system's serial adapters are listed (a fake tree in tests).
  DeviceTree devices;
  // The folder the decoded flash driver copy "TstD.x" goes to.
  std::string driverCopyFolder = ".";
  Operator& op;
  // Where the serial workers post; the caller runs the posted calls on its own thread.
  NotificationSink& sink;
  const Clock& clock;
  // The program's one generator; the station's own when null.
  RandomSource* random = nullptr;
  // Bytes of the main-flash image (a program that handles one known chip may need less).
  size_t flashImageSize = MemoryImages::kFlashImageSize;
};

// What a front end asks of the start-up, and what it draws between its steps.
struct StartupOptions {
  // The program's command line after its name: a project to download once the units are found,
  // and "OFF" for a download-only run.
  std::vector<std::string> commandLine{};
  // A missing firmware file goes into the log as well as into its box. Where the box itself is a
  // line of the terminal, the log would only say it twice.
  bool logMissingFirmware = true;
  // The start-up timer is armed, and its first tick searches the units. A caller that lists the
  // units itself first searches when it is ready (StartStartupTimer).
  bool searchUnits = true;
  // The chip state is back to nothing selected: the views, the chip edit's prompt.
  std::function<void()> chipStateReset{};
  // The connection settings are read: the unit list, and the bars for UnitCount.
  std::function<void()> unitsListed{};
  // The records database (Station::OpenRecords's `given`): the station folder's when empty.
  std::string records{};
};

// The running program without a face: it owns the application-wide state of the main window and
// the ten units' serial components, and offers the window's commands as methods. It has no loop
// and no thread of its own: the caller calls Tick every 10 ms and runs the port notifications that
// arrive through its sink, both on one thread, the one that calls the commands. Nothing here
// blocks that thread for more than a few milliseconds; the waits of the search are steps of the
// tick.
class Station {
 public:
  explicit Station(StationSetup setup);
  // Closes every port.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  StationState& State() { return state_; }
  const StationState& State() const { return state_; }
  OperationContext Context() { return state_.Context(*random_, watch_); }
  const std::string& AppDir() const { return setup_.appDir; }
  const Clock& TimeSource() const { return setup_.clock; }

  // ---- start-up, in the window's order
  // The program's start-up, for every front end: the log configuration (and with it the
  // production log, which from here on takes every line the operator's log shows), the chip state
  // and the run state back to their start values with UnitCount 1, the connection settings, a
  // stale download result file deleted, the greeting, the firmware file, the command line, and the
  // start-up timer. A step that fails is shown and the rest still run; false when one did.
  bool StartUp(const StartupOptions& options);
  // The log configuration dialog's new choice (it has written its file as it closed).
  void ConfigureProductionLog(const LogConfig& config);
  tarvek::ProductionLog& ProductionLogFile() { return *productionLog_; }
  // The end of the program: every port closed, the production log written out and settled.
  void ShutDown();
  // Chip state back to nothing selected: the descriptor's defaults, blank images, the option data
  // all 0x00.
  void ResetChipState();
  // The run's counters, job settings and the ten units back to their start values.
  void ResetRunState();
  // Reads the connection settings (or scans the adapters) into the unit list and UnitCount.
  // FileError and IntegerConversionError pass to the caller.
  void LoadConnectionSettings();
  // Deletes a download result file left by an earlier run.
  void DeleteStaleDownloadResult();
  // Reads the firmware file, or reports it missing: in the log when `logIt`, and in a box.
  void ReadFirmwareFile(bool logIt);
  // The program's command line (without the program name): a project file to load and download
  // to every unit once the start-up search has found them all, and "OFF" (any case) for a
  // download-only run that writes the result file and ends.
  void SetCommandLine(const std::vector<std::string>& parameters);
  bool CmdProjectGiven() const { return CmdProjectGiven_; }
  const std::string& CmdProjectPath() const { return CmdProjectPath_; }
  // Arms the start-up timer: its first tick searches the units, later ones search again after
  // firmware upgrades, until every configured unit is found; then the command line's project is
  // loaded and downloaded (once in a program run).
  void StartStartupTimer();
  // How the command line's project is loaded: the window also shows the restored controls. True
  // when it loaded; without a hook the station loads it itself.
  void OnLoadProject(std::function<bool(const std::string& path)> load) {
    loadProject_ = std::move(load);
  }
  // Called once a download-only run has written its result file: the program ends.
  void OnDownloadOnlyDone(std::function<void()> call) { onDownloadOnlyDone_ = std::move(call); }

  // ---- the station's own settings, kept in its folder (station_settings.h)
  // Reads them; an entry that cannot be used is logged and keeps its default. FileError passes
  // to the caller, and the settings stay as they were.
  void ReadStationSettings();
  // Auto Program and Verify compare the chip's checksums over the programmed range instead of
  // reading every block back, on the units started from now on (a running unit keeps the verify
  // it started with).
  bool VerifyByChecksum() const { return settings_.verifyByChecksum; }
  // For this program run only (a command line's choice).
  void SetVerifyByChecksum(bool on) { settings_.verifyByChecksum = on; }
  // For this run and every later one: written into the settings file. FileError passes to the
  // caller; the setting then holds for this run only.
  void KeepVerifyByChecksum(bool on);

  // ---- while units run
  // A search, the off-line start, a firmware upgrade, a Read Main or Read EEP (which overwrite the
  // images) and every change of the job (a file, a project, a chip, the option data, fixed
  // serial-number data) would take a running unit's port or data away from it: each is refused
  // while any unit runs. True after the message saying why; a front end asks before it opens a
  // dialog for such a change, and the station's own commands ask again.
  bool RefuseWhileRunning();

  // ---- chip and files
  // The chip edit's change: logs the memory map, resets the views, loads the flash driver. Loaded
  // data that the new chip's flash does not reach stays in the image but is never programmed:
  // that is warned about and is a problem of the job until the next Load or project load. A new
  // chip puts the interface level back to 3.3 V; a project sets its own.
  void ChipChange(std::string_view editText);
  // The BMI dialog has closed, however: the BMI is logged, and programmed with the job exactly
  // when it is not the chip's default.
  void BmiSettingClosed();
  // Selects catalogue part `part` and applies it; false after a message for an unknown part.
  bool SelectChipByName(std::string_view part);
  // Load, Load more, Load EEP data, Save memory, Save EEP data, after their dialogs. Each needs a
  // selected chip ("请先选择芯片型号！"). FileError passes to the caller.
  bool LoadObjectFile(const std::string& path);
  bool LoadMoreObjectFile(const std::string& path);
  bool LoadEepFile(const std::string& path);
  // The files a command line names: Load for the first, Load more for the rest; a new job.
  bool LoadObjectFiles(const std::vector<std::string>& paths);
  bool SaveMemoryFile(const std::string& path, SaveFormat format);
  bool SaveEepFile(const std::string& path);
  // Problems the loads since the last Load met (boxes, bad lines, data outside the chip), plus a
  // chip that needs a flash driver without a good one: a job that should not be programmed.
  int JobProblems() const;
  // Runs `load`, which replaces the whole job (a project load, which needs no chip selected
  // before): the problems of earlier loads are forgotten, and every box, question or warning
  // raised meanwhile counts against the new job.
  // `jobName` names the job in the records from then on (the project file).
  bool LoadReplacingJob(const std::function<bool()>& load, const std::string& jobName = {});

  // ---- units
  // The find button: closes every port, reloads the connection settings and searches. A port that
  // does not open is logged and the search goes on; settings errors pass to the caller. When the
  // search has ended, the device panel adds how many units it found of those configured. Refused
  // while any unit runs.
  void FindDevices();
  // "Start Off-line Progrm": reloads the unit list and tells every listed port to start off-line
  // programming, without a search; each port is opened and given 30 ms (three ticks) before its
  // command. A port that does not open stops the command there, with its error shown.
  void StartOfflineProgrm1Click();
  // "Do Firmware Upgrade": reads the firmware file again and upgrades every unit found; the units
  // are searched again once all upgrades have ended, and nothing else follows (the command line's
  // project is not downloaded again).
  void DoFirmwareUpgrade1Click();
  // A command of the tool bar, the menus or the keys, with its preconditions and messages.
  // True when it went as far as starting (on every connected idle unit, or on the first unit).
  bool RunCommand(UnitCommand command);
  // The longest a unit's operation may run, however much the unit talks: the derived bound of
  // its command (OperationBound) unless set here; a unit that runs past it ends timed out.
  void SetOperationBound(std::optional<std::chrono::milliseconds> bound) { bound_ = bound; }
  // The units the last command for every unit started.
  const PerUnit<bool>& Started() const { return started_; }
  // The 10 ms supervision, the search's probes, and every fifth tick the start-up timer.
  void Tick();
  void CloseAllPorts();

  // The unit's port name.
  std::string PortOf(int unit);
  bool HungUp(int unit) const { return hungUp_[unit]; }
  // The unit's operation is going on: busy, and its port has not hung up.
  bool Running(int unit) const;
  bool AnyRunning() const;
  // A firmware upgrade is going on on a configured unit.
  bool AnyUpgradeRunning() const;
  // The start-up timer still runs: a search or an upgrade is under way, or not every configured
  // unit has been found.
  bool StartupTimerActive() const { return startupTimerActive_; }
  // For a program that cannot wait for ever: the start-up search has nothing more to do by itself
  // (every unit found; or every probe sent, no upgrade or new search pending, and every open port
  // answered or `answerWaitTicks` ticks passed since the last probe).
  bool StartupSearchSettled(int answerWaitTicks) const;
  // The text of an error that stopped a search run by the start-up timer; empty when none did.
  const std::string& SearchError() const { return searchError_; }
  // The listed ports that the last search could not open.
  const std::vector<DeviceSearch::OpenFailure>& PortsNotOpened() const {
    return search_.OpenFailures();
  }

  // ---- records
  // The name every record carries; the host's name unless set.
  void SetStationName(std::string name) { stationName_ = std::move(name); }
  // Every unit record goes to `sink` as well, from now on.
  void AddRecordSink(UnitRecordSink& sink) { sinks_.push_back(&sink); }
  // The records database: each record goes there, and every serial number is entered in its
  // ledger before the unit that programs it starts (a run whose numbers the ledger already holds
  // for the job is refused, or continued from the next free number if the operator says so).
  // Null: no ledger.
  void UseRecordStore(RecordStore* store);
  // Opens the station's records database (RecordsLocation: `given`, the folder's records.conf,
  // or records.sqlite in the folder) and uses it. False after an error box when it cannot be
  // opened: the records are then not kept, and runs that hand out serial numbers are refused
  // (a number nobody entered in the ledger could be handed out again). `given` "off" keeps no
  // records and refuses those runs likewise.
  bool OpenRecords(const std::string& given = {});
  // The last OpenRecords failed.
  bool RecordsFailed() const { return recordsFailed_; }
  // Hands the records of ended operations to the sinks. The station does it every tick; a front
  // end that ends its run calls it once more.
  void DeliverRecords();
  // Records a sink could not take (each reported when it happened).
  int RecordFailures() const { return recordFailures_; }
  // The loaded job: the files' names and the fingerprint of what the units program.
  JobIdentity CurrentJob() const;
  // Ends a unit still running when its front end gives up waiting, as the operation bound would.
  void EndAsTimedOut(int unit);

  // Called after a unit's port hung up and was closed.
  void OnHangup(std::function<void(int unit)> call) { onHangup_ = std::move(call); }
  // The ten serial components (their notifications reach the caller through the setup's sink).
  UnitPorts& Ports() { return *ports_; }

 private:
  // The start-up timer runs every 50 ms, every fifth tick of the 10 ms supervision.
  static constexpr int kTicksPerStartupTick = 5;
  // The pause before the units are searched again after their firmware upgrades (500 ms).
  static constexpr int kRescanPauseTicks = 50;
  // Searches after upgrades, at most: a unit that comes back from every upgrade still outdated
  // would otherwise be upgraded for ever.
  static constexpr int kMaxRescans = 3;

  void Search();
  void StartupTimerTick();
  // The data-flash view was filled: whether its data is programmed (not for a project, which
  // brings its own choice).
  void EepViewFilled();
  // Every unit's hang-up: logged with its port, its operation ended, its bar marked.
  void UnitHungUp(int unit);
  // A command for every unit names the configured units it cannot reach.
  void MarkNotConnected(UnitCommand command, const JobIdentity& job);
  // Serial-number patches made for another job than the one now loaded are dropped.
  void DropStalePatches();
  // The key of the loaded job that a unit's patch is made for (NumberedJobKey and the loads).
  size_t PatchedJobKey() const;
  // Starts the bound of `command` on the unit; every tick counts it down for a running unit that
  // is not waiting on a question.
  void ArmBound(UnitCommand command, int unit);
  void SuperviseBounds();
  // Adds the count of units found to the device panel once a search has ended, and again when
  // a late answer changed the panel or the count.
  void ShowSearchEnd();
  void WarnDataPastFlash();
  void StartupDownload();
  void OfflineStartTick();
  void FinishDownloadOnlyRun();
  bool EveryOpenUnitAnswered() const;
  bool BuildJob();
  // What the record of an operation starting now on the unit holds before it runs.
  UnitRecord RecordStart(int unit, std::string_view operation, const JobIdentity& job) const;
  // Enters the numbers the units about to start will program in the ledger; false when none may
  // start (the operator stopped, or the ledger could not be written). The units are the
  // connected idle ones, or with `everyListedUnit` every unit of the list (the command line's
  // download sends the job to each).
  bool ClaimSerialNumbers(UnitCommand command, class OnlineSerialNumbers* online,
                          bool everyListedUnit = false);
  bool StartOnEveryUnit(UnitCommand command);
  bool StartOnFirstUnit(UnitCommand command);
  // Runs a load with its boxes, bad lines and warnings counted as the job's problems.
  bool Watching(const std::function<bool()>& load);
  template <typename Load>
  bool WatchedLoad(Load load);

  StationSetup setup_;
  StationState state_;
  StationSettings settings_;
  std::unique_ptr<StdRandomSource> ownRandom_;
  RandomSource* random_;
  WatchingOperator watch_;
  std::unique_ptr<UnitPorts> ports_;
  DeviceSearch search_;
  PerUnit<bool> hungUp_{};
  PerUnit<bool> started_{};
  // Ticks left of each unit's operation bound (0: none armed).
  PerUnit<int64_t> boundTicks_{};
  std::optional<std::chrono::milliseconds> bound_;
  // Counts the loads and chip changes: a job loaded again is another job for the patches.
  uint64_t jobGeneration_ = 0;
  // The job each unit's serial-number patch was made for (NumberedJobKey and jobGeneration_).
  PerUnit<size_t> patchedJob_{};
  std::function<void(int)> onHangup_;
  UnitRecorder recorder_;
  std::vector<UnitRecordSink*> sinks_;
  std::string stationName_;
  RecordStore* store_ = nullptr;
  std::unique_ptr<RecordStore> ownStore_;
  // Why the records database could not be opened; empty when it was, or none was asked for.
  std::string recordsError_;
  bool recordsFailed_ = false;
  int recordFailures_ = 0;
  // A failing sink is shown in a box once, then logged until it takes a record again.
  bool recordFailureShown_ = false;
  // The names of the files that make up the job (the project file, or the object files).
  std::string jobName_;
  bool driverGood_ = true;
  // The chip change left loaded data beyond the chip's flash.
  bool dataPastFlash_ = false;
  // A project load is replacing the job: its chip change drops nothing of the job.
  bool replacingJob_ = false;
  // The device panel carries the count of the last search: the count and the panel changes it
  // was made from.
  bool searchCountShown_ = false;
  int countedFound_ = 0;
  int countedPanelChanges_ = 0;
  bool FirstSearchPending_ = false;
  bool startupTimerActive_ = false;
  int ticks_ = 0;
  int rescans_ = 0;
  int rescanCountdown_ = 0;
  std::string searchError_;
  bool CmdProjectGiven_ = false;
  std::string CmdProjectPath_;
  // The command line's project has been downloaded (or found missing) in this run.
  bool cmdProjectDownloaded_ = false;
  std::function<bool(const std::string&)> loadProject_;
  std::function<void()> onDownloadOnlyDone_;
  // Shows its failures to the face itself: they are no problems of a load.
  std::unique_ptr<tarvek::ProductionLog> productionLog_;
  // The production log takes lines from the start-up on.
  bool productionLogStarted_ = false;
  bool downloadResultWritten_ = false;
  // The off-line start's walk over the listed ports: the next entry and the ticks until the
  // command goes to the port opened last (0: no port waiting).
  int offlineNext_ = -1;
  int offlineCountdown_ = 0;
};

}  // namespace tarvek
