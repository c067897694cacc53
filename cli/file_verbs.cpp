#include "cli/file_verbs.h"

#include <cstdio>
#include <memory>

#include "cli/chip_images.h"
#include "cli/exit_status.h"
#include "cli/terminal_operator.h"
#include "files/file_error.h"
#include "files/object_loading.h"

namespace tarvek::cli {

int RunFileVerb(const Arguments& args) {
  const bool convert = args.Verb == "convert";
  std::optional<SaveFormat> format;
  if (convert) {
    format = SaveFormatForName(args.Output);
    if (!format) {
      std::fprintf(stderr,
                   "tarvek-ifn-cli: cannot tell the format of \"%s\" (use .bin, .hex, "
                   ".s19, .s37 or .mot)\n",
                   args.Output.c_str());
      return kExitFailure;
    }
  }

  ChipDescriptor chip;
  auto mem = ImagesForChip(chip, args.Chip);
  if (!mem) return kExitFailure;

  TerminalOperator op(
      {.PrintLog = !convert, .AbortOnLineError = args.AbortOnError, .BinOffset = args.BinOffset});
  try {
    bool first = true;
    for (const auto& input : args.Inputs) {
      const bool loaded =
          first ? LoadObject(chip, *mem, op, input) : LoadMoreObject(chip, *mem, op, input);
      first = false;
      if (!loaded) return kExitFailure;
      if (op.Aborted()) return kExitProblems;
    }
    if (convert) SaveMemory(chip, *mem, args.Output, *format);
  } catch (const FileError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", error.what());
    return kExitFailure;
  }
  return op.ProblemsMet() ? kExitProblems : kExitOk;
}

}  // namespace tarvek::cli
