/*
 * Runs the file-only verbs info and convert. RunFileVerb first checks that convert's output name
 * gives a format. It then either hands a project to RunProjectFileVerb or selects the chip, loads
 * the inputs into images sized for it and, for convert, saves them. Refused input and file errors
 * give status 2; an abandoned load or problems met while loading give status 1.
 */
#include "cli/file_verbs.h"

#include <cstdio>
#include <memory>

#include "cli/chip_images.h"
#include "cli/exit_status.h"
#include "cli/terminal_operator.h"
#include "core/chip_selection.h"
#include "files/file_error.h"
#include "files/object_loading.h"
#include "station/project_job.h"

namespace tarvek::cli {

namespace {

// info and convert of a project: the window's load of a project named on its command line, with
// the chip change's lines but no flash driver (nothing here is sent to a unit).
int RunProjectFileVerb(const Arguments& args, const std::optional<SaveFormat>& format) {
  const bool convert = format.has_value();
  SystemClock clock;
  TerminalOperator op({.PrintLog = !convert, .AbortOnLineError = false, .BinOffset = {}});
  StationState state;
  try {
    const ProjectReadResult read =
        ReadProjectForLoad(state, op, clock, args.Project, /*cmdProjectGiven=*/true);
    // A project that was read but whose job does not apply still has read.code equal to loaded, so
    // it is reported with the bad-flash message.
    if (read.code != kProjectLoaded ||
        !ApplyProjectJob(state, op, read.job,
                         [&](std::string_view name) { ChipChange(state.chip, name, op, [] {}); })) {
      // Flushing first keeps the log lines printed so far ahead of the error when both streams
      // share a terminal.
      std::fflush(stdout);
      std::fprintf(stderr, "tarvek-ifn-cli: %s: %s\n", args.Project.c_str(),
                   ProjectReadMessage(read.code == kProjectLoaded ? kProjectBadFlash : read.code));
      return kExitProblems;
    }
    if (convert) SaveMemory(state.chip, *state.images, args.Output, *format);
  } catch (const FileError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", error.what());
    return kExitFailure;
  }
  return op.ProblemsMet() ? kExitProblems : kExitOk;
}

}  // namespace

int RunFileVerb(const Arguments& args) {
  const bool convert = args.Verb == "convert";
  std::optional<SaveFormat> format;
  if (convert) {
    // The format is judged from the output name before anything is loaded, so an unknown extension
    // fails at once with status 2.
    format = SaveFormatForName(args.Output);
    if (!format) {
      std::fprintf(stderr,
                   "tarvek-ifn-cli: cannot tell the format of \"%s\" (use .bin, .hex, "
                   ".s19, .s37 or .mot)\n",
                   args.Output.c_str());
      return kExitFailure;
    }
  }

  if (!args.Project.empty()) return RunProjectFileVerb(args, format);

  ChipDescriptor chip;
  auto mem = ImagesForChip(chip, args.Chip);
  if (!mem) return kExitFailure;

  TerminalOperator op(
      {.PrintLog = !convert, .AbortOnLineError = args.AbortOnError, .BinOffset = args.BinOffset});
  try {
    // The load polls op.Aborted() so it can stop early. Refused maps to status 2 and Abandoned to
    // status 1.
    switch (LoadObjects(chip, *mem, op, args.Inputs, [&] { return op.Aborted(); })) {
      case LoadRun::Refused:
        return kExitFailure;
      case LoadRun::Abandoned:
        return kExitProblems;
      case LoadRun::Loaded:
        break;
    }
    if (convert) SaveMemory(chip, *mem, args.Output, *format);
  } catch (const FileError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", error.what());
    return kExitFailure;
  }
  // A load that finished can still have problems recorded by the operator, which give status 1.
  return op.ProblemsMet() ? kExitProblems : kExitOk;
}

}  // namespace tarvek::cli
