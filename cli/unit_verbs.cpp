#include "cli/unit_verbs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/job_controls.h"
#include "cli/progress_display.h"
#include "cli/terminal_operator.h"
#include "cli/unit_session.h"
#include "cli/unit_workspace.h"
#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/object_loading.h"
#include "link/starters.h"
#include "serial/comm_types.h"
#include "serial/connection_file.h"

namespace tarvek::cli {

namespace {

using Starter = void (*)(const OperationContext& ctx, int unit);

enum class Reach { kSearchOnly, kEveryUnit, kFirstUnit };

// A verb as the window's command of the same job: whom it runs on, what it sets UnitAutoSeq to
// (every-unit commands), whether it builds the job settings first, and its starter.
struct UnitVerb {
  std::string_view name;
  Reach reach;
  std::optional<uint8_t> autoSeq;
  bool buildsJob;
  Starter start;
};

void StartEraseButton(const OperationContext& ctx, int unit) {
  StartErase(ctx, "执行芯片擦除......", unit);
}

void StartChipInfo(const OperationContext& ctx, int /*unit*/) {
  StartReadChipInfo(ctx);
}

const std::array kUnitVerbs{
    UnitVerb{"search", Reach::kSearchOnly, std::nullopt, false, nullptr},
    UnitVerb{"download", Reach::kEveryUnit, std::nullopt, true, StartDownload},
    UnitVerb{"auto", Reach::kEveryUnit, uint8_t{1}, true, StartAutoProgram},
    UnitVerb{"blank", Reach::kEveryUnit, uint8_t{0}, true, StartBlankCheck},
    UnitVerb{"erase", Reach::kEveryUnit, uint8_t{0}, true, StartEraseButton},
    UnitVerb{"program", Reach::kEveryUnit, uint8_t{0}, true, StartProgFlash},
    UnitVerb{"verify", Reach::kEveryUnit, uint8_t{0}, true, StartVerifyFlash},
    UnitVerb{"bmi", Reach::kEveryUnit, uint8_t{0}, true, StartWriteBmi},
    UnitVerb{"read", Reach::kFirstUnit, std::nullopt, true, StartReadFlash},
    UnitVerb{"checksum", Reach::kFirstUnit, std::nullopt, true, StartReadChecksum},
    UnitVerb{"chipinfo", Reach::kFirstUnit, std::nullopt, false, StartChipInfo},
};

// The off-line start is the last command of a download and nothing answers it before the ports
// close; closing purges what the line has not carried, and a USB adapter may hold bytes for its
// latency timer (16 ms) before they go.
constexpr std::chrono::milliseconds kOfflineStartLineTime{200};

enum class Outcome { kSucceeded, kFailed, kHungUp, kNotFound, kNotStarted };

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      return "succeeded";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kHungUp:
      return "hung up";
    case Outcome::kNotFound:
      return "not found";
    case Outcome::kNotStarted:
      return "not started (busy)";
  }
  return "";
}

// How the unit's part in the command ended: by the colour EndUnitOp left on its bar.
Outcome OutcomeOf(UnitSession& session, bool started, int unit) {
  if (session.HungUp(unit)) return Outcome::kHungUp;
  if (!session.Context().link.UnitConnected[unit]) return Outcome::kNotFound;
  if (!started) return Outcome::kNotStarted;
  return session.Units().Gauge[unit].colour == GaugeColour::Red ? Outcome::kFailed
                                                                : Outcome::kSucceeded;
}

void PrintUnitResult(ProgressDisplay& display, UnitSession& session, int unit,
                     std::string_view result) {
  display.PrintLine(stdout, StrPrintf("C%d %s: %s", unit + 1, session.PortOf(unit).c_str(),
                                      std::string(result).c_str()));
}

// Searches as the window does at start-up; false, after a message, when the connection settings
// cannot be read or a port cannot be opened.
bool SearchUnits(UnitSession& session, TerminalOperator& op) {
  try {
    session.FindUnits();
    return true;
  } catch (const ECommsError& error) {
    op.Complain(error.what());
  } catch (const FileError& error) {
    op.Complain(error.what());
  } catch (const IntegerConversionError& error) {
    op.Complain(std::string(kConnectionFileName) + ": " + error.what());
  }
  return false;
}

int ReportSearch(UnitSession& session, TerminalOperator& op, ProgressDisplay& display) {
  bool allFound = true;
  for (int unit = 0; unit < session.UnitCount(); ++unit) {
    if (session.HungUp(unit) || !session.Context().link.UnitConnected[unit]) {
      allFound = false;
      PrintUnitResult(display, session, unit,
                      OutcomeText(session.HungUp(unit) ? Outcome::kHungUp : Outcome::kNotFound));
      continue;
    }
    const std::string& text = op.DeviceInfo(unit);
    PrintUnitResult(display, session, unit, text.empty() ? "connected" : text);
  }
  return allFound ? kExitOk : kExitProblems;
}

int RunOnEveryUnit(const UnitVerb& verb, const Arguments& args, UnitSession& session,
                   UnitWorkspace& work, TerminalOperator& op, ProgressDisplay& display) {
  const OperationContext ctx = session.Context();
  for (int unit = 0; unit < session.UnitCount(); ++unit) {
    if (ctx.link.UnitConnected[unit]) display.ShowUnit(unit, session.PortOf(unit));
  }
  op.Log("");
  BuildJobSettings(JobControls{}, work.chip, *work.images, work.job);
  ctx.units.DownloadOnly = args.NoStart;
  const PerUnit<bool> started =
      session.RunOnIdleUnits(verb.autoSeq, [&](int unit) { verb.start(ctx, unit); });
  // Taken now: a unit started off-line reports its own programming on the same bar.
  PerUnit<Outcome> outcomes{};
  for (int unit = 0; unit < session.UnitCount(); ++unit) {
    outcomes[unit] = OutcomeOf(session, started[unit], unit);
  }
  if (verb.name == "download" && !args.NoStart) session.FlushOutput(kOfflineStartLineTime);
  display.Finish();

  bool allSucceeded = true;
  for (int unit = 0; unit < session.UnitCount(); ++unit) {
    allSucceeded = allSucceeded && outcomes[unit] == Outcome::kSucceeded;
    PrintUnitResult(display, session, unit, OutcomeText(outcomes[unit]));
  }
  return allSucceeded ? kExitOk : kExitProblems;
}

int RunOnFirstUnit(const UnitVerb& verb, const Arguments& args, UnitSession& session,
                   UnitWorkspace& work, TerminalOperator& op, ProgressDisplay& display) {
  constexpr int kFirstUnit = 0;
  const OperationContext ctx = session.Context();
  if (verb.buildsJob) BuildJobSettings(JobControls{}, work.chip, *work.images, work.job);
  if (!ctx.link.UnitConnected[kFirstUnit]) {
    op.ShowMessage("请连接好设备！");
    PrintUnitResult(display, session, kFirstUnit,
                    OutcomeText(OutcomeOf(session, false, kFirstUnit)));
    return kExitProblems;
  }
  display.ShowUnit(kFirstUnit, session.PortOf(kFirstUnit));
  session.RunOnUnit(kFirstUnit, [&] { verb.start(ctx, kFirstUnit); });
  display.Finish();

  const Outcome outcome = OutcomeOf(session, true, kFirstUnit);
  PrintUnitResult(display, session, kFirstUnit, OutcomeText(outcome));
  if (outcome != Outcome::kSucceeded) return kExitProblems;
  if (verb.name == "read") {
    try {
      SaveMemory(work.chip, *work.images, args.Output, *SaveFormatForName(args.Output));
    } catch (const FileError& error) {
      op.Complain(error.what());
      return kExitFailure;
    }
  }
  return kExitOk;
}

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

  ProgressDisplay display(stdout, ::isatty(STDOUT_FILENO) == 1);
  TerminalOperator op({.PrintLog = true,
                       .AbortOnLineError = false,
                       .BinOffset = args.BinOffset,
                       .TimedLines = true});
  op.UseDisplay(&display);

  UnitWorkspace work;
  try {
    if (!PrepareWorkspace(args, op, work)) return kExitFailure;
  } catch (const FileError& error) {
    op.Complain(error.what());
    return kExitFailure;
  }

  UnitSession session({work.chip, *work.images, work.job, work.driver, work.firmware, op},
                      PortSources{work.appDir, DeviceTree{}});
  session.OnTick([&display] { display.Refresh(); });
  session.OnHangup([&](int unit) {
    display.SetNote(unit, "hung up");
    op.Complain(StrPrintf("C%d %s: the port hung up", unit + 1, session.PortOf(unit).c_str()));
  });
  if (!SearchUnits(session, op)) return kExitFailure;
  if (session.UnitCount() == 0) {
    const std::string& boxText = session.Box().text;
    op.Complain(boxText.empty() ? std::string("no unit is listed") : boxText);
    return kExitProblems;
  }

  switch (verb->reach) {
    case Reach::kSearchOnly:
      return ReportSearch(session, op, display);
    case Reach::kEveryUnit:
      return RunOnEveryUnit(*verb, args, session, work, op, display);
    case Reach::kFirstUnit:
      return RunOnFirstUnit(*verb, args, session, work, op, display);
  }
  return kExitFailure;
}

}  // namespace tarvek::cli
