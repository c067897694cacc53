/*
 * Runs the programming station's commands and its 10 ms heartbeat over one shared StationState.
 * The constructor wires the watching operator, the per-unit recorder, the serial ports and the
 * production log to each other through callbacks that capture this. Commands that would disturb
 * running units first pass RefuseWhileRunning, and every load goes through Watching, which bumps
 * jobGeneration_ and counts the load's problems against the job. Tick supervises the units, counts
 * down operation bounds, drives the search and its rescans, and ends by handing the recorder's
 * finished records to every sink in sinks_.
 */
#include "station/station.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/chip_selection.h"
#include "core/content_digest.h"
#include "core/str_printf.h"
#include "link/firmware_file.h"
#include "link/supervision.h"
#include "link/unit_report.h"
#include "serial/comm_types.h"
#include "station/bmi_setting.h"
#include "station/job_controls.h"
#include "station/operation_bound.h"
#include "station/run_state.h"

namespace tarvek {

namespace {

constexpr const char* kSelectChipFirst = "请先选择芯片型号！";

}  // namespace

// Members are built in declaration order: ownRandom_ exists only when the setup lends no
// generator, and random_ then points at it.
Station::Station(StationSetup setup)
    : setup_(std::move(setup)),
      state_(setup_.flashImageSize),
      ownRandom_(setup_.random ? nullptr : std::make_unique<StdRandomSource>()),
      random_(setup_.random ? setup_.random : ownRandom_.get()),
      watch_(setup_.op),
      recorder_([this](int unit) {
        // A unit flagged as upgrading is recorded as an upgrade; any other start gets an empty
        // operation and an empty job identity here.
        return RecordStart(unit, state_.units.UnitUpgrading[unit] ? kUpgradeOperation : "",
                           JobIdentity{});
      }) {
  // Normalizes the folder so file names can be appended directly: "/opt/st" becomes "/opt/st/",
  // and an empty folder becomes "/".
  if (setup_.appDir.empty() || setup_.appDir.back() != '/') setup_.appDir += '/';
  // The buffer starts zeroed and gethostname gets one byte less, so a truncated name still ends in
  // a terminator; on failure stationName_ stays empty.
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) == 0) stationName_ = host.data();
  watch_.onUnitLine = [this](int unit, std::string_view text) { recorder_.Line(unit, text); };
  watch_.onOutcome = [this](int unit, UnitOutcome outcome) {
    // One clock reading feeds both the ISO text and the epoch seconds, so the two never disagree.
    const std::tm now = setup_.clock.Now();
    recorder_.Changed(unit, outcome, IsoTime(now), EpochSeconds(now));
  };
  // Built after random_ and watch_ exist, because Context() needs both.
  ports_ = std::make_unique<UnitPorts>(setup_.sink, Context(), state_.box);
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ports_->Comm(unit).OnRequestHangup = [this, unit](TComm&) { UnitHungUp(unit); };
  }
  watch_.OnEepViewFilled([this] { EepViewFilled(); });
  productionLog_ = std::make_unique<tarvek::ProductionLog>(setup_.appDir, setup_.clock, setup_.op);
  // Lines reach the production log only once productionLogStarted_ is set.
  setup_.op.OnLineShown([this](std::string_view line) {
    if (productionLogStarted_) productionLog_->AddLine(line);
  });
}

Station::~Station() {
  // The hook captures this and the operator outlives the station, so it is removed first.
  setup_.op.OnLineShown(nullptr);
  // Ports go before the remaining members, which otherwise would be destroyed ahead of ports_ in
  // reverse declaration order.
  ports_.reset();
}

void Station::UnitHungUp(int unit) {
  const std::string port = PortOf(unit);
  // Marked before the operation is finished, so Running reports false for this unit from here on.
  hungUp_[unit] = true;
  ports_->RequestHangup(unit);
  // Whether it was running or idle, the unit's socket must not look as its last result left it:
  // a blank chip there would pass for a programmed one.
  watch_.LogUnit(unit, StrPrintf("串口%s已断开！", port.c_str()));
  FinishUnitOp(Context(), UnitOutcome::kHungUp, unit);
  if (onHangup_) onHangup_(unit);
}

// True means refused; callers return at once.
bool Station::RefuseWhileRunning() {
  if (!AnyRunning()) return false;
  watch_.ShowMessage(kRefusedWhileRunning);
  return true;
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
  // Index 3 of ChipCfg is not touched by this reset.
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
  // Hang-up and started marks belong to the run and start over with it.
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
  // The error_code overload keeps a missing file from throwing.
  std::filesystem::remove(setup_.appDir + kDownloadResultFileName, error);
}

void Station::ReadFirmwareFile(bool logIt) {
  const std::string path = setup_.appDir + kFirmwareFileName;
  std::error_code error;
  // An error while checking counts as the file being absent.
  if (std::filesystem::exists(path, error)) {
    LoadFirmwareFile(state_.firmware, path);
    return;
  }
  state_.firmware.FirmwareFilePresent = false;
  const std::string text = StrPrintf("文件\"%s\"没有找到，请确认！", path.c_str());
  if (logIt) watch_.Log(text);
  watch_.ShowMessage(text);
}

void Station::ChipChange(std::string_view editText) {
  // A new chip makes any earlier serial-number patch belong to another job.
  ++jobGeneration_;
  tarvek::ChipChange(state_.chip, editText, watch_, [this] {
    driverGood_ = LoadFlashDriver(state_.driver, state_.chip.ChipName, setup_.appDir,
                                  setup_.driverCopyFolder, watch_);
  });
  // A project load brings its own voltage and keeps its data, so neither the reset nor the warning
  // applies then.
  if (!state_.chip.ChipSelected || replacingJob_) return;
  // A level another chip tolerated may destroy this one.
  state_.controls.voltageItem = 0;
  watch_.SetVoltageItem(0);
  WarnDataPastFlash();
}

void Station::EepViewFilled() {
  // A project brings its own choice of programming the data flash.
  if (replacingJob_) return;
  state_.controls.programEep = DataFlashToProgram(state_.chip, *state_.images);
  watch_.SetProgramEepChecked(state_.controls.programEep);
}

void Station::BmiSettingClosed() {
  const BmiFollowUp followUp = BmiFollowUpOf(*state_.images);
  watch_.Log(followUp.LogLine);
  state_.controls.programBmi = followUp.CheckBoxOptChecked;
  watch_.SetProgramBmiChecked(state_.controls.programBmi);
}

void Station::WarnDataPastFlash() {
  const auto past = FindDataPastFlash(state_.chip, *state_.images);
  // Recomputed on every chip change; true adds one to JobProblems.
  dataPastFlash_ = past.has_value();
  if (!past) return;
  watch_.WarnLoad(
      StrPrintf("更换芯片后，地址 0x%08x-0x%08x 的%u字节数据超出芯片Flash的地址空间，不会被编程！",
                past->firstAddr, past->lastAddr, past->bytes));
}

bool Station::SelectChipByName(std::string_view part) {
  if (RefuseWhileRunning()) return false;
  if (const auto refused = SelectCatalogueChip(state_.chip, *state_.images, part)) {
    watch_.ShowMessage(*refused);
    return false;
  }
  // Applies the catalogue part through the same path as the chip edit, using the chip's own name.
  ChipChange(state_.chip.ChipName);
  return true;
}

// EndLoad runs on both the normal and the exception path, and the exception still reaches the
// caller.
bool Station::Watching(const std::function<bool()>& load) {
  ++jobGeneration_;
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

template <typename Load>
bool Station::WatchedLoad(Load load) {
  // Only the file loads need a chip; LoadReplacingJob calls Watching directly.
  if (!state_.chip.ChipSelected) {
    watch_.ShowMessage(kSelectChipFirst);
    return false;
  }
  return Watching(load);
}

namespace {

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

bool Station::LoadObjectFile(const std::string& path) {
  if (RefuseWhileRunning()) return false;
  watch_.ForgetLoadProblems();
  dataPastFlash_ = false;
  // A new Load starts a new job name; the load-more variants append to it.
  jobName_ = FileName(path);
  return WatchedLoad([&] { return LoadObject(state_.chip, *state_.images, watch_, path); });
}

bool Station::LoadMoreObjectFile(const std::string& path) {
  if (RefuseWhileRunning()) return false;
  // Names are joined with " + ", e.g. "a.hex" then "b.hex" gives "a.hex + b.hex"; the name is
  // appended even when the load then fails.
  jobName_ += (jobName_.empty() ? "" : " + ") + FileName(path);
  return WatchedLoad([&] { return LoadMoreObject(state_.chip, *state_.images, watch_, path); });
}

bool Station::LoadObjectFiles(const std::vector<std::string>& paths) {
  if (RefuseWhileRunning()) return false;
  watch_.ForgetLoadProblems();
  dataPastFlash_ = false;
  jobName_.clear();
  for (const std::string& path : paths)
    jobName_ += (jobName_.empty() ? "" : " + ") + FileName(path);
  // Succeeds only when the whole run reports LoadRun::Loaded.
  return WatchedLoad(
      [&] { return LoadObjects(state_.chip, *state_.images, watch_, paths) == LoadRun::Loaded; });
}

bool Station::LoadEepFile(const std::string& path) {
  if (RefuseWhileRunning()) return false;
  jobName_ += (jobName_.empty() ? "" : " + ") + FileName(path);
  return WatchedLoad([&] { return LoadEepData(state_.chip, *state_.images, watch_, path); });
}

bool Station::SaveMemoryFile(const std::string& path, SaveFormat format) {
  return SaveMemory(state_.chip, *state_.images, path, format);
}

bool Station::SaveEepFile(const std::string& path) {
  SaveEepData(state_.chip, *state_.images, path);
  // SaveEepData reports nothing back, so this always returns true.
  return true;
}

bool Station::LoadReplacingJob(const std::function<bool()>& load, const std::string& jobName) {
  if (RefuseWhileRunning()) return false;
  jobName_ = FileName(jobName);
  watch_.ForgetLoadProblems();
  dataPastFlash_ = false;
  // Set for the whole load so ChipChange and EepViewFilled leave the project's choices alone;
  // cleared again on both paths.
  replacingJob_ = true;
  try {
    const bool loaded = Watching(load);
    replacingJob_ = false;
    return loaded;
  } catch (...) {
    replacingJob_ = false;
    throw;
  }
}

// Example: two counted load problems, a chip needing a driver whose load failed, and data past the
// flash give 4.
int Station::JobProblems() const {
  const bool driverMissing =
      state_.chip.ChipSelected && state_.chip.NeedFlashDriver && !driverGood_;
  return watch_.LoadProblems() + (driverMissing ? 1 : 0) + (dataPastFlash_ ? 1 : 0);
}

void Station::FindDevices() {
  if (RefuseWhileRunning()) return;
  Search();
}

void Station::Search() {
  // A new search gives every port a fresh chance, and the device panel's count is shown anew once
  // the search ends.
  hungUp_.fill(false);
  searchCountShown_ = false;
  search_.BitBtnFindDevClick(*ports_, PortSources{setup_.appDir, setup_.devices});
}

void Station::ArmBound(UnitCommand command, int unit) {
  // An explicit bound overrides the derived one; the tick count is rounded down but at least 1, so
  // even a tiny bound expires on the next supervision tick.
  const std::chrono::milliseconds bound = bound_ ? *bound_ : OperationBound(command, state_);
  boundTicks_[unit] = std::max<int64_t>(1, bound.count() / kSupervisionTickMs);
}

void Station::SuperviseBounds() {
  // The operator's answer may take as long as it takes.
  if (AnyUnitAsking(state_.units)) return;
  const OperationContext ctx = Context();
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (boundTicks_[unit] == 0) continue;
    // A unit that ended by itself has its bound disarmed.
    if (!Running(unit)) {
      boundTicks_[unit] = 0;
      continue;
    }
    // The tick that brings the count to zero ends the unit as timed out.
    if (--boundTicks_[unit] > 0) continue;
    LogUnitLine(ctx, "命令执行操作超时！", unit);
    FinishUnitOp(ctx, UnitOutcome::kTimedOut, unit);
  }
}

void Station::Tick() {
  // Units are supervised before the bounds, so an outcome arriving this tick wins over a timeout.
  SuperviseUnits(Context());
  SuperviseBounds();
  for (int unit = 0; unit < kMaxUnits; ++unit) ports_->ReplayHeld(unit);
  search_.Tick(*ports_);
  ShowSearchEnd();
  // A unit the operator started meanwhile keeps its port: the new search waits for it.
  const bool rescanMayEnd = rescanCountdown_ > 1 || !AnyRunning();
  if (rescanCountdown_ > 0 && rescanMayEnd && --rescanCountdown_ == 0) {
    // A search error here is kept for SearchError and shown instead of leaving Tick.
    try {
      Search();
    } catch (const std::exception& error) {
      searchError_ = error.what();
      watch_.ShowError(searchError_);
    }
  }
  OfflineStartTick();
  // ticks_ advances every call; the start-up timer runs on each fifth tick, and only while armed.
  if (++ticks_ % kTicksPerStartupTick == 0 && startupTimerActive_) StartupTimerTick();
  // Only a download-only run of the command line ends in the result file; the companion's
  // downloads that leave the units in their normal mode do not.
  if (CmdProjectGiven_ && !downloadResultWritten_ && DownloadOnlyRunComplete(state_.units)) {
    FinishDownloadOnlyRun();
  }
  DeliverRecords();
  // Here no unit's handler is running, so a box may wait for the operator.
  if (productionLogStarted_) productionLog_->ReportFailure();
}

void Station::UseRecordStore(RecordStore* store) {
  // The current store is swapped in place in sinks_: removed, then the new one appended after the
  // other sinks.
  if (store_) sinks_.erase(std::find(sinks_.begin(), sinks_.end(), store_));
  store_ = store;
  if (store_) sinks_.push_back(store_);
}

bool Station::OpenRecords(const std::string& given) {
  // Every call starts with no store and no failure mark, whatever the outcome.
  UseRecordStore(nullptr);
  ownStore_.reset();
  recordsFailed_ = false;
  // "off" is no failure: true, no store, and recordsError_ explains why nothing is kept.
  if (given == kRecordsOff) {
    recordsError_ = "no records are kept (--records off)";
    return true;
  }
  try {
    ownStore_ = OpenRecordStore(RecordsLocation(setup_.appDir, given));
  } catch (const RecordStoreError& error) {
    recordsError_ = error.what();
    recordsFailed_ = true;
    watch_.ShowError(StrPrintf("%s: the records are not kept, and no serial number is handed out",
                               error.what()));
    return false;
  }
  recordsError_.clear();
  UseRecordStore(ownStore_.get());
  return true;
}

void Station::DeliverRecords() {
  for (const UnitRecord& record : recorder_.Take()) {
    for (UnitRecordSink* sink : sinks_) {
      // A sink that throws does not stop the record reaching the later sinks.
      try {
        sink->Record(record);
        // One flag serves all sinks: any success re-arms the box for the next failure.
        recordFailureShown_ = false;
      } catch (const RecordStoreError& error) {
        ++recordFailures_;
        const std::string text =
            StrPrintf("C%d: record not saved: %s", record.unit + 1, error.what());
        if (recordFailureShown_) {
          watch_.Log(text);
        } else {
          recordFailureShown_ = true;
          watch_.ShowError(text);
        }
      }
    }
  }
}

JobIdentity Station::CurrentJob() const {
  const ChipDescriptor& chip = state_.chip;
  const MemoryImages& images = *state_.images;
  ContentDigest digest;
  digest.Add(chip.ChipName);
  // A NUL byte separates the name from the data, so a name's tail cannot pass for image bytes.
  digest.Add(std::string_view("\0", 1));
  // Both bounds are clamped to the image: offset 0x1000, PrgDataSize 0x20000 and a 0x20000-byte
  // image digest 0x1F000 bytes.
  const size_t first = std::min<size_t>(chip.FlashImageOffset, images.FlashImage.size());
  const size_t size = std::min<size_t>(images.PrgDataSize, images.FlashImage.size() - first);
  digest.Add(std::span<const uint8_t>(images.FlashImage.data() + first, size));
  // The EEP image counts only for a chip that has EEP.
  if (chip.EepSize > 0) digest.Add(images.EepImage);
  return {jobName_, digest.Value()};
}

UnitRecord Station::RecordStart(int unit, std::string_view operation,
                                const JobIdentity& job) const {
  UnitRecord r;
  r.station = stationName_;
  r.unit = unit;
  r.port = ports_->Comm(unit).CommName();
  // A disconnected unit records no identity.
  if (state_.link->UnitConnected[unit]) r.unitIdentity = state_.link->UnitIdentity[unit];
  r.operation = operation;
  r.job = job;
  r.chip = state_.chip.ChipName;
  const UnitFlashPatch& patch = state_.link->FlashPatch[unit];
  // A unit carrying a serial-number patch records the patched checksums, not the job's.
  r.flashChk16 = patch.active ? patch.flashChk16 : state_.images->FlashChk16;
  r.flashSum16 = patch.active ? patch.flashSum16 : state_.images->FlashSum16;
  r.chipAcc32 = state_.images->ChipAcc32;
  r.timeStart = IsoTime(setup_.clock.Now());
  return r;
}

void Station::EndAsTimedOut(int unit) {
  // Does nothing for an invalid unit or one that is not running.
  if (!ValidPort(unit) || !Running(unit)) return;
  const OperationContext ctx = Context();
  LogUnitLine(ctx, "命令执行操作超时！", unit);
  FinishUnitOp(ctx, UnitOutcome::kTimedOut, unit);
}

void Station::CloseAllPorts() {
  for (int unit = 0; unit < kMaxUnits; ++unit) ports_->Comm(unit).ClosePort();
}

std::string Station::PortOf(int unit) {
  return ports_->Comm(unit).CommName();
}

bool Station::Running(int unit) const {
  // A hung-up unit is not running even while its busy flag is still set.
  return state_.units.UnitBusy[unit] && !hungUp_[unit];
}

bool Station::AnyRunning() const {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (Running(unit)) return true;
  }
  return false;
}

bool Station::AnyUpgradeRunning() const {
  // Only configured units count, and never more than kMaxUnits.
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    if (state_.units.UnitUpgrading[unit] && Running(unit)) return true;
  }
  return false;
}

void Station::ReadStationSettings() {
  const StationSettingsText read = tarvek::ReadStationSettings(setup_.appDir);
  for (const std::string& problem : read.problems) watch_.Log(problem);
  // The settings are replaced as a whole, with the unusable entries at their defaults.
  settings_ = read.settings;
}

void Station::KeepVerifyByChecksum(bool on) {
  // Set before the write, so the choice still holds for this run if writing throws.
  settings_.verifyByChecksum = on;
  WriteStationSettings(setup_.appDir, settings_);
}

}  // namespace tarvek
