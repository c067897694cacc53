#include "cli/file_verbs.h"

#include <cstdio>
#include <memory>

#include "cli/terminal_operator.h"
#include "core/chip_selection.h"
#include "files/file_error.h"
#include "files/object_loading.h"

namespace tarvek::cli {

namespace {

constexpr int kExitProblems = 1;
constexpr int kExitFailure = 2;

// The images for one chip, with the main-flash image cut to that chip's flash plus room for the
// longest record that may start at its last address: the blank fill of the full 4 MB image would
// cost a one-shot command more than all its real work. Null, after a message, for an unknown chip.
std::unique_ptr<MemoryImages> ImagesForChip(ChipDescriptor& chip, const std::string& part) {
  MemoryImages probe(0);
  if (const auto refusal = SelectCatalogueChip(chip, probe, part)) {
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", refusal->c_str());
    return nullptr;
  }
  auto mem =
      std::make_unique<MemoryImages>(size_t{chip.FlashImageOffset} + chip.MainFlashSize + 256);
  (void)SelectCatalogueChip(chip, *mem, part);
  return mem;
}

}  // namespace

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
  return op.ProblemsMet() ? kExitProblems : 0;
}

}  // namespace tarvek::cli
