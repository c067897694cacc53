/*
 * Turns argv into an Arguments value and refuses anything the chosen command does not use by
 * throwing UsageError with a readable message. ParseArguments scans the tokens once. A token
 * longer than one character that starts with '-' is an option until "--" is met; the first other
 * token is the verb and the rest are inputs, and options that need a value take the next token
 * through TakeValue. For "project", the first input is split off as the action and joined to the
 * verb. RuleOf then finds that entry of kVerbs, and CheckAgainstRule tests every field and flag
 * against it.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "core/typed_number.h"
#include "core/unit_outcome.h"
#include "station/unit_record.h"

namespace tarvek::cli {

namespace {

// How much a verb needs one part of the command line: kNo refuses it, kRequired demands it, and
// kOptional lets CheckAgainstRule accept it either way.
enum class Need { kNo, kOptional, kRequired };

// What each verb takes besides its options.
struct VerbRule {
  // Matched whole against the verb, or, for project, against "project " plus the action, as
  // ParseArguments builds it.
  std::string_view name;
  // Whether --chip, input files and -o OUTPUT may, must or must not be given; a --project counts
  // as giving the chip and the inputs.
  Need chip;
  Need inputs;
  Need output;
};

// Every accepted verb needs an entry here, or ParseArguments reports it as unknown; the bare
// "project" has none because its action is always appended before the lookup.
constexpr std::array kVerbs{
    VerbRule{"info", Need::kRequired, Need::kRequired, Need::kNo},
    VerbRule{"convert", Need::kRequired, Need::kRequired, Need::kRequired},
    VerbRule{"search", Need::kOptional, Need::kNo, Need::kNo},
    VerbRule{"ports", Need::kNo, Need::kNo, Need::kNo},
    VerbRule{"records", Need::kNo, Need::kNo, Need::kNo},
    VerbRule{"download", Need::kRequired, Need::kRequired, Need::kNo},
    VerbRule{"auto", Need::kRequired, Need::kRequired, Need::kNo},
    VerbRule{"blank", Need::kRequired, Need::kOptional, Need::kNo},
    VerbRule{"erase", Need::kRequired, Need::kOptional, Need::kNo},
    VerbRule{"program", Need::kRequired, Need::kRequired, Need::kNo},
    VerbRule{"verify", Need::kRequired, Need::kRequired, Need::kNo},
    VerbRule{"bmi", Need::kRequired, Need::kOptional, Need::kNo},
    VerbRule{"checksum", Need::kRequired, Need::kOptional, Need::kNo},
    VerbRule{"chipinfo", Need::kRequired, Need::kOptional, Need::kNo},
    VerbRule{"read", Need::kRequired, Need::kOptional, Need::kRequired},
    VerbRule{"project save", Need::kRequired, Need::kRequired, Need::kRequired},
    VerbRule{"project show", Need::kNo, Need::kRequired, Need::kNo},
};

// Linear search of kVerbs that returns the first entry with that name, or nullptr when there is
// none.
const VerbRule* RuleOf(std::string_view verb) {
  const auto it = std::find_if(kVerbs.begin(), kVerbs.end(),
                               [verb](const VerbRule& rule) { return rule.name == verb; });
  return it == kVerbs.end() ? nullptr : &*it;
}

// Returns the token after the option and advances i past it, so the caller's loop does not read it
// again. The token is taken even when it starts with '-', so "--chip --json" makes "--json" the
// chip. The view points into argv and is valid as long as argv is.
std::string_view TakeValue(int argc, const char* const* argv, int& i, std::string_view option) {
  if (i + 1 >= argc) throw UsageError("option " + std::string(option) + " needs a value");
  return argv[++i];
}

// A project stands for the chip and the input files of every verb that takes a chip.
void CheckProject(const Arguments& args, const VerbRule& rule) {
  // An empty Project means no --project was given, which is why ParseArguments refuses an empty
  // value.
  if (args.Project.empty()) return;
  // Refuses verbs whose rule takes no chip (ports, records, project show). It also refuses project
  // save, whose rule requires a chip, so that verb must get its chip from --chip.
  if (rule.chip == Need::kNo || args.Verb == "project") {
    throw UsageError("--project is not used by " + std::string(rule.name));
  }
  if (!args.Chip.empty()) throw UsageError("--chip is not used with --project");
  if (!args.Inputs.empty()) throw UsageError("input files are not used with --project");
  if (args.BinOffset) throw UsageError("--bin-offset is not used with --project");
}

// The checks run in a fixed order and the first failure throws, so a command line with several
// faults gets only one message; project conflicts are reported first.
void CheckAgainstRule(const Arguments& args, const VerbRule& rule) {
  // The verb as typed. For project commands this is "project", while rule.name holds "project
  // save" or "project show"; the checks below use whichever fits.
  const std::string verb = args.Verb;
  CheckProject(args, rule);
  const bool fromProject = !args.Project.empty();
  // A project stands in for --chip and the inputs, so these two demands are waived when one is
  // given.
  if (rule.chip == Need::kRequired && args.Chip.empty() && !fromProject) {
    throw UsageError("--chip PART is required (or --project JOB.pkv)");
  }
  if (rule.chip == Need::kNo && !args.Chip.empty()) {
    throw UsageError(std::string(rule.name) + " takes no --chip");
  }
  if (rule.inputs == Need::kRequired && args.Inputs.empty() && !fromProject) {
    throw UsageError("no input file given");
  }
  // After ParseArguments has removed the action, exactly one input must remain: the project file.
  if (rule.name == "project show" && args.Inputs.size() != 1) {
    throw UsageError("project show takes one project file");
  }
  if (rule.inputs == Need::kNo && !args.Inputs.empty()) {
    throw UsageError(verb + " takes no input file");
  }
  if (rule.output == Need::kRequired && args.Output.empty()) {
    throw UsageError(verb + " needs -o OUTPUT");
  }
  if (rule.output == Need::kNo && !args.Output.empty()) {
    throw UsageError("-o is only used by convert, read and project save");
  }
  // IsFileVerb counts only info and convert, so project save is named here on its own.
  if (args.AbortOnError && !IsFileVerb(verb) && rule.name != "project save") {
    throw UsageError("--abort-on-error is only used by info, convert and project save");
  }
  if (args.NoStart && verb != "download") throw UsageError("--no-start is only used by download");
  // Every verb except info, convert, project, ports and records counts as a unit command, search
  // included.
  const bool unitVerb =
      !IsFileVerb(verb) && verb != "project" && verb != "ports" && verb != "records";
  if (args.Json && !unitVerb && verb != "records") {
    throw UsageError("--json is only used by the unit commands and records");
  }
  if (!args.Records.empty() && !unitVerb && verb != "records") {
    throw UsageError("--records is only used by the unit commands and records");
  }
  if (args.SnContinue && !unitVerb)
    throw UsageError("--sn-continue is only used by the unit commands");
  // Any of the query filters set outside records is refused.
  if ((args.QuerySerial || args.QuerySince || args.QueryResult || args.Csv) && verb != "records") {
    throw UsageError("--sn, --since, --result and --csv are only used by records");
  }
  // Checked after the records-only test, so --csv on another verb gets that message rather than
  // this one.
  if (args.Json && args.Csv) throw UsageError("--json and --csv exclude each other");
  if (args.VerifyByChecksum && verb != "auto" && verb != "verify") {
    throw UsageError("--verify is only used by auto and verify");
  }
  // A set timeout is always above 0 after parsing, so testing it as a truth value catches every
  // use.
  if ((IsFileVerb(verb) || verb == "project" || verb == "ports" || verb == "records") &&
      (args.IgnoreLoadErrors || args.TimeoutSeconds)) {
    throw UsageError("--ignore-load-errors and --timeout are only used by the unit commands");
  }
}

}  // namespace

// Only these two verbs work on files alone, without units or a project.
bool IsFileVerb(const std::string& verb) {
  return verb == "info" || verb == "convert";
}

// Options may come before or after the verb, and a repeated option keeps its last value; the first
// problem met throws UsageError.
Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is not an option and counts as the verb or an input; after "--", every token
    // does.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--help" || arg == "-h") {
        args.Help = true;
      } else if (arg == "--chip") {
        args.Chip = TakeValue(argc, argv, i, arg);
      } else if (arg == "--project") {
        args.Project = TakeValue(argc, argv, i, arg);
        // Refused here because an empty Project reads as "no project" in CheckProject.
        if (args.Project.empty()) throw UsageError("--project needs a file");
      } else if (arg == "--bin-offset") {
        const std::string_view text = TakeValue(argc, argv, i, arg);
        // ParseTypedAddress gives an empty result for text it cannot read; whether the address
        // lies inside the main flash is not checked here.
        args.BinOffset = ParseTypedAddress(text);
        if (!args.BinOffset) throw UsageError(NotAnIntegerText(text));
      } else if (arg == "-o" || arg == "--output") {
        args.Output = TakeValue(argc, argv, i, arg);
      } else if (arg == "--app-dir") {
        args.AppDir = TakeValue(argc, argv, i, arg);
        // AppDir is optional, so an empty string would otherwise count as a folder given.
        if (args.AppDir->empty()) throw UsageError("--app-dir needs a folder");
      } else if (arg == "--abort-on-error") {
        args.AbortOnError = true;
      } else if (arg == "--no-start") {
        args.NoStart = true;
      } else if (arg == "--ignore-load-errors") {
        args.IgnoreLoadErrors = true;
      } else if (arg == "--verify") {
        const std::string_view how = TakeValue(argc, argv, i, arg);
        if (how != "full" && how != "checksum") {
          throw UsageError("--verify is full or checksum, not '" + std::string(how) + "'");
        }
        // Only "checksum" sets the flag; "full" leaves it false, the same as not giving the
        // option.
        args.VerifyByChecksum = how == "checksum";
      } else if (arg == "--timeout") {
        const std::string text(TakeValue(argc, argv, i, arg));
        char* end = nullptr;
        // The whole text must be a number. "5s" stops strtod before the end and is refused, and
        // !(seconds > 0) also refuses NaN, so "0", "-1", "nan" and "1e6" all fail.
        const double seconds = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !(seconds > 0) ||
            seconds > 86400) {
          throw UsageError("--timeout needs a number of seconds above 0 and up to 86400, not '" +
                           text + "'");
        }
        args.TimeoutSeconds = seconds;
      } else if (arg == "--json") {
        args.Json = true;
      } else if (arg == "--csv") {
        args.Csv = true;
      } else if (arg == "--sn-continue") {
        args.SnContinue = true;
      } else if (arg == "--records") {
        args.Records = TakeValue(argc, argv, i, arg);
        if (args.Records.empty()) throw UsageError("--records needs a file or a postgresql:// URL");
      } else if (arg == "--sn") {
        const std::string_view text = TakeValue(argc, argv, i, arg);
        const auto value = ParseTypedInteger64(text);
        // The range check comes before the narrowing cast, so 0x100000000 is refused rather than
        // wrapped to 0.
        if (!value || *value < 0 || *value > 0xFFFFFFFFLL) {
          throw UsageError("--sn needs a serial number from 0 to 0xFFFFFFFF, not '" +
                           std::string(text) + "'");
        }
        args.QuerySerial = static_cast<uint32_t>(*value);
      } else if (arg == "--since") {
        const std::string_view text = TakeValue(argc, argv, i, arg);
        // An empty result from ParseIsoTime means the text was not one of the accepted forms.
        args.QuerySince = ParseIsoTime(text);
        if (!args.QuerySince) {
          throw UsageError(
              "--since needs a time as 2026-12-13, 2026-12-13T08:00 or "
              "2026-12-13T08:00:00+01:00, not '" +
              std::string(text) + "'");
        }
      } else if (arg == "--result") {
        const std::string text(TakeValue(argc, argv, i, arg));
        // kNone is the answer for an unknown word; QueryResult keeps the word itself, not the
        // outcome.
        if (OutcomeFromResultWord(text) == UnitOutcome::kNone) {
          throw UsageError(
              "--result needs succeeded, failed, \"timed out\", \"hung up\" or "
              "\"not found\", not '" +
              text + "'");
        }
        args.QueryResult = text;
      } else {
        throw UsageError("unknown option " + std::string(arg));
      }
    } else if (args.Verb.empty()) {
      // The first positional token is the verb, even one given after "--"; every later one is an
      // input.
      args.Verb = arg;
    } else {
      args.Inputs.emplace_back(arg);
    }
  }
  // Help skips the verb and rule checks, though option errors met while scanning have already
  // thrown.
  if (args.Help) return args;
  if (args.Verb.empty()) throw UsageError("no command given");
  std::string ruleName = args.Verb;
  if (args.Verb == "project") {
    // "project" alone, or with any other first input, is refused before the table is consulted.
    if (args.Inputs.empty() || (args.Inputs[0] != "save" && args.Inputs[0] != "show")) {
      throw UsageError("project needs save or show");
    }
    args.ProjectAction = args.Inputs[0];
    // The action is removed so Inputs holds only file names, as the project save and project show
    // checks expect.
    args.Inputs.erase(args.Inputs.begin());
    ruleName += " " + args.ProjectAction;
  }
  const VerbRule* rule = RuleOf(ruleName);
  // The message names the verb as typed, not the joined rule name.
  if (rule == nullptr) throw UsageError("unknown command " + args.Verb);
  CheckAgainstRule(args, *rule);
  return args;
}

// Returns a pointer to a string literal that stays valid for the whole program. The text describes
// kVerbs and the checks above, so a change to either needs the matching change here.
const char* HelpText() {
  return R"(Usage:
  tarvek-ifn-cli info    --chip PART [--bin-offset ADDR] [--abort-on-error] INPUT...
  tarvek-ifn-cli convert --chip PART [--bin-offset ADDR] [--abort-on-error] INPUT... -o OUTPUT
  tarvek-ifn-cli ports
  tarvek-ifn-cli [--app-dir DIR] [--timeout S] search
  tarvek-ifn-cli [--app-dir DIR] [--timeout S] [--ignore-load-errors] VERB --chip PART
                 [--bin-offset ADDR] [INPUT...]
  tarvek-ifn-cli [--app-dir DIR] [--timeout S] [--ignore-load-errors] auto|verify
                 [--verify full|checksum] --chip PART [--bin-offset ADDR] INPUT...
  tarvek-ifn-cli [--app-dir DIR] [--timeout S] read --chip PART [INPUT...] -o OUTPUT
  tarvek-ifn-cli [--app-dir DIR] [--timeout S] [--ignore-load-errors] download [--no-start]
                 --chip PART [--bin-offset ADDR] INPUT...
  tarvek-ifn-cli project save --chip PART [--bin-offset ADDR] [--abort-on-error] INPUT...
                 -o JOB.pkv
  tarvek-ifn-cli project show JOB.pkv
  tarvek-ifn-cli [--app-dir DIR] [--records WHERE] records [--sn N] [--since TIME]
                 [--result WORD] [--json|--csv]
  tarvek-ifn-cli --help
  Every unit command also takes --json, --records WHERE and --sn-continue.
  Every command that takes --chip PART and inputs takes --project JOB.pkv instead.

The headless companion of the TarvekIFN Flash MCU Programmer.

File commands:
  info     Load the inputs into the chip's images the way the window does (the first input as
           "Load", which blanks the images, the others as "Load more") and print, for each load,
           the lines the window logs: file first and last address, file ACC32, effective
           programming size, flash and chip ACC32 (plain lines, no time prefix).
  convert  Load the same way and write the whole main flash of the chip to OUTPUT, in the format
           of OUTPUT's extension: .bin (binary), .hex (Intel HEX), .s19, .s37 or .mot (Motorola
           S-record); any case. Nothing is printed on success.

Project files:
  project save  Load the inputs as info does and write the job to JOB.pkv as the window's "Save to
                Project File" writes it, with the window's default job settings.
  project show  Print what JOB.pkv holds, one "Name: value" a line: its header fields, the job
                settings and the range of its data.
  --project JOB.pkv stands for --chip and the inputs of every other command: the chip, the data
  and the job settings (the serial-number boxes too) come from the project, loaded as the window
  loads a project named on its command line (its messages go to the log). --chip, inputs and
  --bin-offset are then refused. A project that is not whole and valid ("工程文件数据被破坏！",
  "不是有效的Korvat工程文件！") is reported on standard error and exits 1 (project show, info,
  convert and the unit commands alike); nothing is written and no unit is touched.

Adapters:
  ports    List the FTDI and CP210x adapters plugged in, in the order the units take them
           without ConfigZpg.ini (the order of their USB ports), each with its stable names
           (/dev/serial/by-path/…, /dev/serial/by-id/…), then the ConfigZpg.ini lines that keep
           every unit on its USB port. Exit status 1 when no adapter is plugged in.

Unit commands, run on the programmer units as the window's buttons run them:
  search   Find the units and list each one found with its identification text.
  auto     Auto program: blank check, erase when needed, program, verify (every unit).
  blank    Blank check (every unit).
  erase    Erase the chip (every unit).
  program  Program the main flash (every unit).
  verify   Verify the main flash against the inputs (every unit).
  bmi      Write the BMI boot-mode data (every unit).
  download Download the job into every unit for off-line programming and start it there;
           with --no-start the units stay in their normal mode.
  checksum Read the chip's checksums (unit 1).
  chipinfo Read the chip information (unit 1).
  read     Read the main flash of unit 1's chip into OUTPUT (.bin, .hex, .s19, .s37 or .mot).
  auto, program, verify and download need INPUT files; the others load any given.

  Each unit command loads the inputs as "Load" and "Load more" do, selects the chip (loading the
  flash driver DIR/KorvatDRVs/FDrvXMC1X.ZDR), reads the firmware file DIR/ZentroInfin.FWR
  (a missing firmware file is reported as the window reports it; units are not upgraded).
  auto, program, verify and download stop before any unit is touched (exit status 1) when the
  job did not load cleanly: a bad input line, a record outside the chip or past the end of the
  main flash, a binary longer than its region, or a missing or damaged flash driver; with
  --ignore-load-errors they go on, as the window does after its "OK". Each command then searches the units listed in DIR/ConfigZpg.ini (without that file:
  the FTDI and CP210x adapter ports of the system), upgrades units with older firmware and
  searches again, and then starts the operation on every unit found. The job settings are the
  window's defaults. The window's log lines are printed on standard output as "> TIME text" and
  "> TIME Cn : text"; its message boxes go to standard error. Each unit has a progress line,
  redrawn in place on a terminal and printed at every quarter otherwise, and a result line when
  its part ends ("Cn PORT: succeeded", "failed", "hung up", "timed out" or "not found").
  No run waits for ever: an operation has a time bound derived from the job (its blocks at line
  rate, ten times over, and at least 30 s; --timeout sets it), after which the units still
  running are reported "timed out".
  The window's questions are answered without a person: a bad input line is answered OK (it is
  reported and loading goes on); a verify mismatch is answered Abort (the compare stops and the
  unit fails); the binary offset is --bin-offset. A unit whose port hangs up is counted as failed
  at once, without waiting for its time-out. The flash driver's decoded copy TstD.x is written
  to DIR.

Inputs are read by extension, any case: .hex (Intel HEX), .s19/.s37/.mot (S-record), .bin
(binary).

Records:
  Every unit's ended operation is recorded in DIR/records.sqlite (or the database DIR/records.conf
  names in a line "records = postgresql://..."; --records WHERE names another), and every serial
  number a run hands out is entered in the database's ledger before the unit that programs it
  starts. A run that would hand out a number the ledger already holds for the same job (the same
  data for the same chip, the same serial-number address) starts no unit and exits 1, naming the
  next free number; with --sn-continue it goes on from that number. A database that cannot be
  opened or written is reported on standard error and the command exits 1. --records off keeps
  no records (for a bench); a run that hands out serial numbers is then refused.
  records  Print the records, oldest first, that match every condition given: --sn N (decimal or
           0x...), --since TIME (ISO 8601; without an offset, local time), --result WORD
           (succeeded, failed, "timed out", "hung up", "not found"). As text lines, or with
           --json one JSON object a line, with --csv CSV with a header line.
  --json   Unit commands: standard output carries only JSON, one object a line: one per unit
           outcome, then {"summary":true,"exit_status":N,...}. The README lists the fields.

Options:
  --app-dir DIR      Folder of ConfigZpg.ini, the driver folder and the firmware file. Default:
                     the folder of the program.
  --chip PART        Target chip, a part number of the catalogue (for example XMC1100-T016F0064).
  --project JOB.pkv  The job of a project file instead of --chip and inputs.
  --bin-offset ADDR  Load address of binary inputs (decimal, or hexadecimal after 0x, x or $).
                     Default: the first main-flash address, 0x10001000. An address outside the
                     main flash is refused.
  --abort-on-error   info, convert, project save: answer "Abort" to a bad input line: stop reading that file,
                     load no further input and write no output. Without it every bad line is
                     answered "OK": it is reported and reading goes on.
  --no-start         download: do not start off-line programming after the download.
  --ignore-load-errors
                     auto, program, verify, download: program a job whose files did not load
                     cleanly (the bad lines and records are reported; their data is used).
  --verify full|checksum
                     auto, verify: how the chip is compared with the job. full reads every
                     programmed block back and compares it byte by byte; checksum has the unit
                     sum the chip over the programmed range (the read-checksums command) and
                     compares its two 16-bit checks with the image's, for the main flash and,
                     where it is programmed, the data flash: faster, and it catches every single
                     wrong bit, but a chip that differs in several bytes can in rare cases give
                     both checks right. Default: full (the window's "Verify by chip
                     checksum", kept in DIR/TarvekStation.ini, is the window's own).
  --timeout SECONDS  Unit commands: the longest an operation may run (and the search, with its
                     upgrades, too) before the units still running count as timed out.
  -o, --output FILE  Output file of convert, read and project save. It is replaced only once
                     completely written.
  -h, --help         This text.

A bad input line prints "Line N Data Error : S." to standard error (S is 1 for a line without
':' or 'S', 2 for an unknown S-record type, 3 for a base-address record with an address, 4 for a
wrong checksum or a line shorter than its byte count, 5 for an unknown record type, 7 for data
outside the chip, which also prints "Address "0x..." is out of Chip!").

Exit status of info, convert and project:
  0  all inputs loaded without a problem (and OUTPUT written)
  1  a bad line, a record outside the chip or a binary longer than its region was met (project
     save still writes the job unless --abort-on-error stopped it, as convert does); a project
     file that is not whole and valid
  2  usage error, unknown chip, refused input (unknown extension, binary address outside the
     flash), or a file that cannot be read or written
Exit status of the unit commands:
  0  every listed unit was found and succeeded (read, checksum, chipinfo: unit 1 succeeded; and
     OUTPUT written)
  1  a unit failed, hung up, timed out or was not found, or no unit was found at all; or, for
     auto, program, verify and download, the job did not load cleanly (nothing was started)
  2  usage error, unknown chip, refused input, a file that cannot be read or written, a
     ConfigZpg.ini that cannot be used, or a port that cannot be opened ("Error opening serial
     port:PORT" for each; the search tries every listed port and logs the reason, then no
     operation starts)
)";
}

}  // namespace tarvek::cli
