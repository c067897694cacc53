#include "cli/arguments.h"

#include <string_view>

#include "core/typed_number.h"

namespace tarvek::cli {

namespace {

std::string_view TakeValue(int argc, const char* const* argv, int& i, std::string_view option) {
  if (i + 1 >= argc) throw UsageError("option " + std::string(option) + " needs a value");
  return argv[++i];
}

}  // namespace

Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--help" || arg == "-h") {
        args.Help = true;
      } else if (arg == "--chip") {
        args.Chip = TakeValue(argc, argv, i, arg);
      } else if (arg == "--bin-offset") {
        const std::string_view text = TakeValue(argc, argv, i, arg);
        args.BinOffset = ParseTypedAddress(text);
        if (!args.BinOffset) throw UsageError(NotAnIntegerText(text));
      } else if (arg == "-o" || arg == "--output") {
        args.Output = TakeValue(argc, argv, i, arg);
      } else if (arg == "--abort-on-error") {
        args.AbortOnError = true;
      } else {
        throw UsageError("unknown option " + std::string(arg));
      }
    } else if (args.Verb.empty()) {
      args.Verb = arg;
    } else {
      args.Inputs.emplace_back(arg);
    }
  }
  if (args.Help) return args;
  if (args.Verb.empty()) throw UsageError("no command given");
  if (args.Verb != "info" && args.Verb != "convert") {
    throw UsageError("unknown command " + args.Verb);
  }
  if (args.Chip.empty()) throw UsageError("--chip PART is required");
  if (args.Inputs.empty()) throw UsageError("no input file given");
  if (args.Verb == "convert" && args.Output.empty()) throw UsageError("convert needs -o OUTPUT");
  if (args.Verb != "convert" && !args.Output.empty()) {
    throw UsageError("-o is only used by convert");
  }
  return args;
}

const char* HelpText() {
  return R"(Usage:
  tarvek-ifn-cli info    --chip PART [--bin-offset ADDR] [--abort-on-error] INPUT...
  tarvek-ifn-cli convert --chip PART [--bin-offset ADDR] [--abort-on-error] INPUT... -o OUTPUT
  tarvek-ifn-cli --help

The headless companion of the TarvekIFN Flash MCU Programmer.

Commands:
  info     Load the inputs into the chip's images the way the window does (the first input as
           "Load", which blanks the images, the others as "Load more") and print, for each load,
           the lines the window logs: file first and last address, file ACC32, effective
           programming size, flash and chip ACC32 (plain lines, no time prefix).
  convert  Load the same way and write the whole main flash of the chip to OUTPUT, in the format
           of OUTPUT's extension: .bin (binary), .hex (Intel HEX), .s19, .s37 or .mot (Motorola
           S-record); any case. Nothing is printed on success.

Inputs are read by extension, any case: .hex (Intel HEX), .s19/.s37/.mot (S-record), .bin
(binary).

Options:
  --chip PART        Target chip, a part number of the catalogue (for example XMC1100-T016F0064).
  --bin-offset ADDR  Load address of binary inputs (decimal, or hexadecimal after 0x, x or $).
                     Default: the first main-flash address, 0x10001000. An address outside the
                     main flash is refused.
  --abort-on-error   Answer "Abort" to a bad input line: stop reading that file, load no further
                     input and write no output. Without it every bad line is answered "OK": it is
                     reported and reading goes on.
  -o, --output FILE  Output file of convert. It is replaced only once completely written.
  -h, --help         This text.

A bad input line prints "Line N Data Error : S." to standard error (S is 1 for a line without
':' or 'S', 2 for an unknown S-record type, 3 for a base-address record with an address, 4 for a
wrong checksum or a line shorter than its byte count, 5 for an unknown record type, 7 for data
outside the chip, which also prints "Address "0x..." is out of Chip!").

Exit status:
  0  all inputs loaded without a problem (and OUTPUT written)
  1  a bad line, a record outside the chip or a binary longer than its region was met
  2  usage error, unknown chip, refused input (unknown extension, binary address outside the
     flash), or a file that cannot be read or written
)";
}

}  // namespace tarvek::cli
