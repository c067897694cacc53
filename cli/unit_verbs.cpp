#include "cli/unit_verbs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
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

enum class Outcome { kSucceeded, kFailed, kHungUp, kTimedOut, kNotFound, kNotStarted };

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      return "succeeded";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kHungUp:
      return "hung up";
    case Outcome::kTimedOut:
      return "timed out";
    case Outcome::kNotFound:
      return "not found";
    case Outcome::kNotStarted:
      return "not started (busy)";
  }
  return "";
}

// How the unit's part in the command ended, from the outcome the station keeps for it.
Outcome OutcomeOf(Station& station, bool started, int unit) {
  if (station.HungUp(unit)) return Outcome::kHungUp;
  if (!station.State().link->UnitConnected[unit]) return Outcome::kNotFound;
  if (!started) return Outcome::kNotStarted;
  if (station.Running(unit)) return Outcome::kTimedOut;
  switch (station.State().units.Outcome[unit]) {
    case UnitOutcome::kSucceeded:
      return Outcome::kSucceeded;
    case UnitOutcome::kTimedOut:
      return Outcome::kTimedOut;
    case UnitOutcome::kHungUp:
      return Outcome::kHungUp;
    case UnitOutcome::kNotConnected:
      return Outcome::kNotFound;
    default:
      return Outcome::kFailed;
  }
}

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
  }

  int Run(const UnitVerb& verb) {
    if (const int status = PrepareJob(verb); status != kExitOk) return status;
    if (const int status = SearchUnits(); status != kExitOk) return status;
    if (!verb.command) return ReportSearch();
    if (RunsOnFirstUnit(*verb.command)) return RunOnFirstUnit(*verb.command);
    return RunOnEveryUnit(*verb.command);
  }

 private:
  milliseconds Bound(milliseconds derived) const {
    if (!args_.TimeoutSeconds) return derived;
    return milliseconds(static_cast<int64_t>(*args_.TimeoutSeconds * 1000));
  }

  // The window's start-up (firmware file), chip selection and Load commands, or its load of a
  // project named on the command line.
  int PrepareJob(const UnitVerb& verb) {
    try {
      station_.ReadFirmwareFile(false);
      station_.ReadStationSettings();
      if (args_.VerifyByChecksum) station_.SetVerifyByChecksum(*args_.VerifyByChecksum);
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
    station_.StartStartupTimer();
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
    return kExitOk;
  }

  void PrintUnitResult(int unit, std::string_view result) {
    display_.PrintLine(stdout, StrPrintf("C%d %s: %s", unit + 1, station_.PortOf(unit).c_str(),
                                         std::string(result).c_str()));
  }

  int UnitCount() { return std::min(station_.State().link->UnitCount, kMaxUnits); }

  int ReportSearch() {
    bool allFound = true;
    for (int unit = 0; unit < UnitCount(); ++unit) {
      const bool found = !station_.HungUp(unit) && station_.State().link->UnitConnected[unit];
      if (!found) {
        allFound = false;
        PrintUnitResult(unit,
                        OutcomeText(station_.HungUp(unit) ? Outcome::kHungUp : Outcome::kNotFound));
        continue;
      }
      const std::string& text = op_.DeviceInfo(unit);
      PrintUnitResult(unit, text.empty() ? "connected" : text);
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
    if (station_.RunCommand(command)) started = station_.Started();

    // Each unit's result is printed the moment its part ends; a unit that keeps the run open
    // past the bound is reported as timed out.
    PerUnit<std::optional<Outcome>> outcomes{};
    const auto takeEnded = [&] {
      for (int unit = 0; unit < UnitCount(); ++unit) {
        if (outcomes[unit] || (started[unit] && station_.Running(unit))) continue;
        // Taken now: a unit started off-line reports its own programming on the same bar.
        outcomes[unit] = OutcomeOf(station_, started[unit], unit);
        if (started[unit]) PrintUnitResult(unit, OutcomeText(*outcomes[unit]));
      }
      return std::all_of(outcomes.begin(), outcomes.begin() + UnitCount(),
                         [](const auto& o) { return o.has_value(); });
    };
    loop_.RunUntil(takeEnded, Bound(OperationBound(command, state)));
    takeEnded();
    for (int unit = 0; unit < UnitCount(); ++unit) {
      if (!outcomes[unit]) {
        outcomes[unit] = Outcome::kTimedOut;
        PrintUnitResult(unit, OutcomeText(Outcome::kTimedOut));
      }
    }
    if (command == UnitCommand::Download && !args_.NoStart)
      loop_.FlushOutput(kOfflineStartLineTime);
    display_.Finish();

    bool allSucceeded = true;
    for (int unit = 0; unit < UnitCount(); ++unit) {
      allSucceeded = allSucceeded && outcomes[unit] == Outcome::kSucceeded;
      if (!started[unit]) PrintUnitResult(unit, OutcomeText(*outcomes[unit]));
    }
    return allSucceeded ? kExitOk : kExitProblems;
  }

  int RunOnFirstUnit(UnitCommand command) {
    constexpr int kFirstUnit = 0;
    if (!station_.RunCommand(command)) {
      PrintUnitResult(kFirstUnit, OutcomeText(OutcomeOf(station_, false, kFirstUnit)));
      return kExitProblems;
    }
    display_.ShowUnit(kFirstUnit, station_.PortOf(kFirstUnit));
    loop_.RunUntil([this] { return !station_.Running(kFirstUnit); },
                   Bound(OperationBound(command, station_.State())));
    display_.Finish();

    const Outcome outcome = OutcomeOf(station_, true, kFirstUnit);
    PrintUnitResult(kFirstUnit, OutcomeText(outcome));
    if (outcome != Outcome::kSucceeded) return kExitProblems;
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
  ProgressDisplay display(stdout, ::isatty(STDOUT_FILENO) == 1);
  TerminalOperator op({.PrintLog = true,
                       .AbortOnLineError = false,
                       .BinOffset = args.BinOffset,
                       .TimedLines = true,
                       .clock = &clock});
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
  return run.Run(*verb);
}

}  // namespace tarvek::cli
