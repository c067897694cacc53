/*
 * Turns an operation command into a start on the units. RunCommand chooses between a start on the
 * first unit and a start through StartOnIdleUnits or the serial numbers' StartUnits. Each path
 * checks the chip choice, the loaded data or the connection, and builds the job settings. It then
 * begins a record, arms the bound and calls the command's starter. The every-unit path also reads
 * and claims serial numbers for Auto Program and Program, and clears flash patches made for
 * another job. It records each unconnected unit as not connected before any starter runs.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "core/str_printf.h"
#include "core/typed_number.h"
#include "link/starters.h"
#include "link/unit_report.h"
#include "station/serial_numbers.h"
#include "station/station.h"

// The operation commands of the tool bar, the menus and the keys: their table, preconditions and
// messages, and the start on every idle unit or on the first unit.

namespace tarvek {

namespace {

using Starter = void (*)(const OperationContext& ctx, int unit);

// Gives StartErase its log text and the Starter signature, so erase fits the table like the other
// starters.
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

// Auto Program sets UnitAutoSeq to 1 and Download leaves it unchanged; every other entry sets it
// to 0. Write EEP is the only one without a blank log line. Commands outside the table get no
// starter.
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
      return {true, true, uint8_t{0}, StartVerify};
    case UnitCommand::WriteBmi:
      return {false, true, uint8_t{0}, StartWriteBmi};
    case UnitCommand::WriteEep:
      return {true, false, uint8_t{0}, StartProgEep};
    default:
      return {false, false, std::nullopt, nullptr};
  }
}

// Read Chip Info and Read Address are not listed: StartOnFirstUnit starts them in its own switch.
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

// A control value that cannot be converted raises IntegerConversionError. It is shown as an error
// and reported as false, so callers start nothing.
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
  // The numbers are read before the chip check, so a bad number in the controls is reported even
  // when no chip is selected.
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
  // Prepare comes after BuildJob because it works on the freshly built state_.job.
  if (serials && !serials->Prepare(state_.chip, *state_.images, state_.job, watch_)) return false;
  if (command == UnitCommand::Download) {
    if (const auto refusal = OfflineSerialNumberRefusal(state_.chip, state_.job)) {
      watch_.ShowMessage(*refusal);
      return false;
    }
  }
  if (!ClaimSerialNumbers(command, serials ? &*serials : nullptr)) return false;
  // Cleared here so that the loop after the start stamps the patch key only on units this command
  // started.
  started_.fill(false);
  DropStalePatches();
  const JobIdentity job = CurrentJob();
  MarkNotConnected(command, job);
  const OperationContext ctx = Context();
  const bool checksumVerify = settings_.verifyByChecksum && (command == UnitCommand::AutoProgram ||
                                                             command == UnitCommand::Verify);
  // The checksum flag is set before the starter runs, and the bound is armed after it. The record
  // carries the unit's serial number only when numbering is on.
  const auto start = [&](int unit) {
    started_[unit] = true;
    hungUp_[unit] = false;
    UnitRecord record = RecordStart(unit, OperationName(command), job);
    if (serials && serials->On()) record.serial = serials->Given(unit);
    recorder_.Begin(unit, std::move(record));
    state_.units.UnitVerifyChecksum[unit] = checksumVerify ? 1 : 0;
    entry.start(ctx, unit);
    ArmBound(command, unit);
  };
  if (serials) {
    serials->StartUnits(ctx, entry.autoSeq, start, state_.controls, state_.job);
  } else {
    StartOnIdleUnits(ctx, entry.autoSeq, start);
  }
  if (serials) {
    // The key is stored per started unit. DropStalePatches then keeps these patches until the
    // chip, images, controls or jobGeneration_ change.
    const size_t key = PatchedJobKey();
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      if (started_[unit]) patchedJob_[unit] = key;
    }
  }
  return true;
}

size_t Station::PatchedJobKey() const {
  // XOR with jobGeneration_ changes the key when the generation moves, even if the numbered job
  // data is identical.
  return NumberedJobKey(state_.chip, *state_.images, state_.controls) ^ jobGeneration_;
}

void Station::DropStalePatches() {
  const size_t key = PatchedJobKey();
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    UnitFlashPatch& patch = state_.link->FlashPatch[unit];
    // A patch is reset only when it is active, was made under another key and its unit is not
    // running.
    if (patch.active && patchedJob_[unit] != key && !Running(unit)) patch = UnitFlashPatch{};
  }
}

void Station::MarkNotConnected(UnitCommand command, const JobIdentity& job) {
  const OperationContext ctx = Context();
  // Bounded by both UnitCount and kMaxUnits, so a larger configured count never indexes past the
  // arrays.
  for (int unit = 0; unit < std::min(state_.link->UnitCount, kMaxUnits); ++unit) {
    if (state_.link->UnitConnected[unit]) continue;
    recorder_.Begin(unit, RecordStart(unit, OperationName(command), job));
    const std::string port = PortOf(unit);
    LogUnitLine(ctx, port.empty() ? "设备未连接！" : StrPrintf("设备未连接！(%s)", port.c_str()),
                unit);
    SetGauge(ctx, 0, 100, GaugeColour::Red, unit);
    SetOutcome(ctx, UnitOutcome::kNotConnected, unit);
    // The outcome may have been the same already, which tells nobody.
    const std::tm now = setup_.clock.Now();
    // The record is closed at once with the current time, so the unconnected unit still leaves a
    // finished record.
    recorder_.End(unit, UnitOutcome::kNotConnected, IsoTime(now), EpochSeconds(now));
  }
}

bool Station::StartOnFirstUnit(UnitCommand command) {
  constexpr int kFirstUnit = 0;
  // The reads of the memories write into the images every running unit programs from.
  const bool overwritesImages = command == UnitCommand::ReadMain || command == UnitCommand::ReadEep;
  // RefuseWhileRunning is consulted only for the memory reads, or when the first unit is busy. If
  // it refuses, nothing starts.
  if ((overwritesImages || Running(kFirstUnit)) && RefuseWhileRunning()) return false;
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
  DropStalePatches();
  const OperationContext ctx = Context();
  started_.fill(false);
  started_[kFirstUnit] = true;
  recorder_.Begin(kFirstUnit, RecordStart(kFirstUnit, OperationName(command), CurrentJob()));
  ArmBound(command, kFirstUnit);
  switch (command) {
    case UnitCommand::ReadChipInfo:
      StartReadChipInfo(ctx);
      break;
    case UnitCommand::ReadAddress:
      if (!BuildJob()) return false;
      // The built ReadAddr and ReadLen are offered to the operator before the read starts.
      watch_.AskReadAddress(state_.job.ReadAddr, state_.job.ReadLen);
      StartReadAddress(ctx);
      break;
    default:
      FirstUnitStarter(command)(ctx, kFirstUnit);
      break;
  }
  return true;
}

}  // namespace tarvek
