#include "cli/unit_verbs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/progress_display.h"
#include "cli/station_loop.h"
#include "cli/terminal_operator.h"
#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/object_loading.h"
#include "serial/comm_types.h"
#include "station/operation_bound.h"
#include "station/program_folder.h"
#include "station/project_job.h"
#include "station/record_store.h"
#include "station/record_text.h"
#include "station/station.h"

namespace tarvek::cli {

namespace {

using std::chrono::milliseconds;

// A verb and the window command it runs; the search alone runs none.
struct UnitVerb {
  std::string_view name;
  std::optional<UnitCommand> command;
};

const std::array kUnitVerbs{
    UnitVerb{"search", std::nullopt},
    UnitVerb{"download", UnitCommand::Download},
    UnitVerb{"auto", UnitCommand::AutoProgram},
    UnitVerb{"blank", UnitCommand::BlankCheck},
    UnitVerb{"erase", UnitCommand::Erase},
    UnitVerb{"program", UnitCommand::Program},
    UnitVerb{"verify", UnitCommand::Verify},
    UnitVerb{"bmi", UnitCommand::WriteBmi},
    UnitVerb{"read", UnitCommand::ReadMain},
    UnitVerb{"checksum", UnitCommand::ReadChecksum},
    UnitVerb{"chipinfo", UnitCommand::ReadChipInfo},
};

// How long the answers to a search are waited for once its last probe went out, unless every
// unit has answered before: the search's own time-out budget (300 ticks of 10 ms). The units
// answer within milliseconds; a listed port without a unit behind it costs this much.
constexpr int kAnswerWaitTicks = 300;
// The search with its firmware upgrades and new searches, when --timeout does not say.
constexpr milliseconds kSearchBound{300000};
// The off-line start is the last command of a download and nothing answers it before the ports
// close; closing purges what the line has not carried, and a USB adapter may hold bytes for its
// latency timer (16 ms) before they go.
constexpr milliseconds kOfflineStartLineTime{200};

// What a unit that the command did not start reports.
constexpr const char* kNotStartedText = "not started (busy)";

// The records of the run's units, as the station hands them over when their operations end.
class RunRecords : public UnitRecordSink {
 public:
  void Record(const UnitRecord& record) override {
    if (!ValidPort(record.unit)) return;
    records_[record.unit] = record;
    if (onRecord_) onRecord_(record);
  }
  void OnRecord(std::function<void(const UnitRecord&)> call) { onRecord_ = std::move(call); }
  const std::optional<UnitRecord>& Of(int unit) const { return records_[unit]; }
  void Forget() { records_.fill(std::nullopt); }

 private:
  PerUnit<std::optional<UnitRecord>> records_{};
  std::function<void(const UnitRecord&)> onRecord_;
};

class UnitRun {
 public:
  UnitRun(const Arguments& args, TerminalOperator& op, ProgressDisplay& display,
          QueuedNotificationSink& sink, Station& station)
      : args_(args), op_(op), display_(display), station_(station), loop_(station, sink) {
    if (args_.TimeoutSeconds) {
      station_.SetOperationBound(milliseconds(static_cast<int64_t>(*args_.TimeoutSeconds * 1000)));
    }
    loop_.OnTick([this] { display_.Refresh(); });
    station_.OnHangup([this](int unit) {
      display_.SetNote(unit, "hung up");
      op_.Complain(StrPrintf("C%d %s: the port hung up", unit + 1, station_.PortOf(unit).c_str()));
    });
    station_.AddRecordSink(records_);
  }

  int Run(const UnitVerb& verb) {
    // The window's start-up; the box of a missing firmware file is a line here already. Every
    // record of the run goes to the station folder's database (or --records): one that cannot be
    // opened stops the run before any unit is touched.
    const bool clean = station_.StartUp({.logMissingFirmware = false, .records = args_.Records});
    if (station_.RecordsFailed()) return kExitProblems;
    if (!clean) return kExitFailure;
    if (const int status = PrepareJob(verb); status != kExitOk) return status;
    if (const int status = SearchUnits(); status != kExitOk) return status;
    if (!verb.command) return Finish(ReportSearch(), verb.name);
    if (RunsOnFirstUnit(*verb.command)) return Finish(RunOnFirstUnit(*verb.command), verb.name);
    return Finish(RunOnEveryUnit(*verb.command), verb.name);
  }

 private:
  milliseconds Bound(milliseconds derived) const {
    if (!args_.TimeoutSeconds) return derived;
    return milliseconds(static_cast<int64_t>(*args_.TimeoutSeconds * 1000));
  }

  // The summary closes the JSON lines; a record the database did not take fails the run.
  int Finish(int status, std::string_view verb) {
    station_.DeliverRecords();
    if (status == kExitOk && station_.RecordFailures() > 0) status = kExitProblems;
    if (args_.Json) {
      std::printf(
          "{\"summary\":true,\"operation\":%s,\"exit_status\":%d,\"units\":%d,"
          "\"succeeded\":%d,\"records_not_saved\":%d}\n",
          JsonString(verb).c_str(), status, reported_, succeeded_, station_.RecordFailures());
      std::fflush(stdout);
    }
    return status;
  }

  // The window's chip selection and Load commands, or its load of a project named on the
  // command line.
  int PrepareJob(const UnitVerb& verb) {
    try {
      // The full read-back unless the command line asks for the chip's checksums: a script's
      // verify does not change with what the window last chose.
      station_.SetVerifyByChecksum(args_.VerifyByChecksum.value_or(false));
      if (!args_.Project.empty()) {
        const int code = LoadProjectFile(station_, args_.Project, /*cmdProjectGiven=*/true);
        if (code != kProjectLoaded) {
          op_.Complain(args_.Project + ": " + ProjectReadMessage(code) + " (no unit was touched)");
          return kExitProblems;
        }
      }
      if (args_.Chip.empty()) return CheckLoadedJob(verb);
      if (!station_.SelectChipByName(args_.Chip)) return kExitFailure;
      if (!station_.LoadObjectFiles(args_.Inputs)) return kExitFailure;
    } catch (const FileError& error) {
      op_.Complain(error.what());
      return kExitFailure;
    }
    return CheckLoadedJob(verb);
  }

  int CheckLoadedJob(const UnitVerb& verb) {
    if (verb.command && UsesLoadedData(*verb.command) && station_.JobProblems() > 0 &&
        !args_.IgnoreLoadErrors) {
      op_.Complain(
          "the job did not load cleanly (see above); no unit was touched "
          "(--ignore-load-errors programs it anyway)");
      return kExitProblems;
    }
    return kExitOk;
  }

  // The window's start-up search: the find button, the answers, the firmware upgrades they start
  // and the new search after them.
  int SearchUnits() {
    const bool settled = loop_.RunUntil(
        [this] { return station_.StartupSearchSettled(kAnswerWaitTicks); }, Bound(kSearchBound));
    if (!station_.SearchError().empty()) return kExitFailure;
    // The search went on past them (their log lines say why), but a listed port that does not
    // open is a station that is not set up as its connection settings say.
    for (const auto& failure : station_.PortsNotOpened()) op_.Complain(failure.message);
    if (!station_.PortsNotOpened().empty()) return kExitFailure;
    if (station_.State().link->UnitCount == 0) {
      const std::string& boxText = station_.State().box.text;
      op_.Complain(boxText.empty() ? std::string("no unit is listed") : boxText);
      return kExitProblems;
    }
    if (!settled) op_.Complain("the search did not end in time");
    // The upgrades the search set off have their own records; the command's are what count.
    station_.DeliverRecords();
    records_.Forget();
    return kExitOk;
  }

  void PrintUnitResult(int unit, std::string_view result) {
    display_.PrintLine(stdout, StrPrintf("C%d %s: %s", unit + 1, station_.PortOf(unit).c_str(),
                                         std::string(result).c_str()));
  }

  // A unit's result as it ended: a JSON object, or the result line.
  void Report(const UnitRecord& record) {
    ++reported_;
    if (record.result == UnitOutcome::kSucceeded) ++succeeded_;
    if (args_.Json) {
      display_.PrintLine(stdout, RecordJson(record));
    } else {
      PrintUnitResult(record.unit, OutcomeResultWord(record.result));
    }
  }

  int UnitCount() { return std::min(station_.State().link->UnitCount, kMaxUnits); }

  int ReportSearch() {
    bool allFound = true;
    const std::tm now = station_.TimeSource().Now();
    for (int unit = 0; unit < UnitCount(); ++unit) {
      const bool hungUp = station_.HungUp(unit);
      const bool found = !hungUp && station_.State().link->UnitConnected[unit];
      allFound = allFound && found;
      UnitRecord record;
      record.unit = unit;
      record.port = station_.PortOf(unit);
      record.operation = "search";
      record.result = found    ? UnitOutcome::kSucceeded
                      : hungUp ? UnitOutcome::kHungUp
                               : UnitOutcome::kNotConnected;
      if (found) record.unitIdentity = station_.State().link->UnitIdentity[unit];
      record.text = found ? record.unitIdentity : std::string(OutcomeResultWord(record.result));
      record.timeStart = record.timeEnd = IsoTime(now);
      record.timeEndEpoch = EpochSeconds(now);
      record.job = station_.CurrentJob();
      ++reported_;
      if (found) ++succeeded_;
      if (args_.Json) {
        display_.PrintLine(stdout, RecordJson(record));
      } else {
        PrintUnitResult(unit, found ? (record.unitIdentity.empty() ? std::string("connected")
                                                                   : record.unitIdentity)
                                    : record.text);
      }
    }
    return allFound ? kExitOk : kExitProblems;
  }

  int RunOnEveryUnit(UnitCommand command) {
    StationState& state = station_.State();
    for (int unit = 0; unit < UnitCount(); ++unit) {
      if (state.link->UnitConnected[unit]) display_.ShowUnit(unit, station_.PortOf(unit));
    }
    state.units.DownloadOnly = args_.NoStart;
    PerUnit<bool> started{};
    // Each unit's result is reported the moment its record arrives.
    records_.OnRecord([this](const UnitRecord& record) { Report(record); });
    if (station_.RunCommand(command)) started = station_.Started();
    const auto allEnded = [&] {
      for (int unit = 0; unit < UnitCount(); ++unit) {
        const bool expected = started[unit] || !state.link->UnitConnected[unit];
        if (expected && !records_.Of(unit)) return false;
      }
      return true;
    };
    if (std::any_of(started.begin(), started.end(), [](bool s) { return s; })) {
      loop_.RunUntil(allEnded, Bound(OperationBound(command, state)));
    }
    // A unit still running when the bound has passed ends timed out, with its record.
    for (int unit = 0; unit < UnitCount(); ++unit) {
      if (started[unit] && !records_.Of(unit)) station_.EndAsTimedOut(unit);
    }
    station_.DeliverRecords();
    records_.OnRecord(nullptr);
    if (command == UnitCommand::Download && !args_.NoStart)
      loop_.FlushOutput(kOfflineStartLineTime);
    display_.Finish();

    bool allSucceeded = std::any_of(started.begin(), started.end(), [](bool s) { return s; });
    for (int unit = 0; unit < UnitCount(); ++unit) {
      const auto& record = records_.Of(unit);
      allSucceeded = allSucceeded && record && record->result == UnitOutcome::kSucceeded;
      if (!record && !args_.Json) PrintUnitResult(unit, kNotStartedText);
    }
    return allSucceeded ? kExitOk : kExitProblems;
  }

  int RunOnFirstUnit(UnitCommand command) {
    constexpr int kFirstUnit = 0;
    records_.OnRecord([this](const UnitRecord& record) { Report(record); });
    if (!station_.RunCommand(command)) {
      records_.OnRecord(nullptr);
      if (!args_.Json) {
        const bool connected = station_.State().link->UnitConnected[kFirstUnit];
        PrintUnitResult(kFirstUnit, connected ? kNotStartedText : "not found");
      }
      return kExitProblems;
    }
    display_.ShowUnit(kFirstUnit, station_.PortOf(kFirstUnit));
    loop_.RunUntil([this] { return records_.Of(kFirstUnit).has_value(); },
                   Bound(OperationBound(command, station_.State())));
    if (!records_.Of(kFirstUnit)) station_.EndAsTimedOut(kFirstUnit);
    station_.DeliverRecords();
    records_.OnRecord(nullptr);
    display_.Finish();

    const auto& record = records_.Of(kFirstUnit);
    if (!record || record->result != UnitOutcome::kSucceeded) return kExitProblems;
    if (command == UnitCommand::ReadMain) {
      try {
        if (!station_.SaveMemoryFile(args_.Output, *SaveFormatForName(args_.Output))) {
          return kExitProblems;
        }
      } catch (const FileError& error) {
        op_.Complain(error.what());
        return kExitFailure;
      }
    }
    return kExitOk;
  }

  const Arguments& args_;
  TerminalOperator& op_;
  ProgressDisplay& display_;
  Station& station_;
  StationLoop loop_;
  RunRecords records_;
  int reported_ = 0;
  int succeeded_ = 0;
};

}  // namespace

int RunUnitVerb(const Arguments& args) {
  const auto verb = std::find_if(kUnitVerbs.begin(), kUnitVerbs.end(),
                                 [&](const UnitVerb& v) { return v.name == args.Verb; });
  if (verb == kUnitVerbs.end()) return kExitFailure;
  if (verb->name == "read" && !SaveFormatForName(args.Output)) {
    std::fprintf(stderr,
                 "tarvek-ifn-cli: cannot tell the format of \"%s\" (use .bin, .hex, .s19, .s37 "
                 "or .mot)\n",
                 args.Output.c_str());
    return kExitFailure;
  }

  SystemClock clock;
  // With --json standard output carries the JSON lines alone; the log and the bars go to
  // standard error.
  std::FILE* const logStream = args.Json ? stderr : stdout;
  ProgressDisplay display(logStream, ::isatty(::fileno(logStream)) == 1);
  TerminalOperator op({.PrintLog = true,
                       .AbortOnLineError = false,
                       .BinOffset = args.BinOffset,
                       .TimedLines = true,
                       .clock = &clock,
                       .SnContinue = args.SnContinue},
                      logStream);
  op.UseDisplay(&display);
  QueuedNotificationSink sink;
  const std::string appDir = StationFolder(args.AppDir, ProgramFolder());
  // The decoded driver copy goes to the program folder: a script's working folder is not ours.
  Station station({.appDir = appDir,
                   .devices = DeviceTree{},
                   .driverCopyFolder = appDir,
                   .op = op,
                   .sink = sink,
                   .clock = clock});
  UnitRun run(args, op, display, sink, station);
  const int status = run.Run(*verb);
  station.ShutDown();
  return status;
}

}  // namespace tarvek::cli
