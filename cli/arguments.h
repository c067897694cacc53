#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvek::cli {

// The command line of the headless companion: a verb, its options and its input files.
struct Arguments {
  std::string Verb;
  std::string Chip;
  // --project JOB.pkv: the chip, the data and the job settings come from a project file.
  std::string Project;
  // The verb "project": "save" or "show".
  std::string ProjectAction;
  std::optional<uint32_t> BinOffset;
  std::vector<std::string> Inputs;
  std::string Output;
  // Where ConfigZpg.ini, the flash driver and the firmware file are looked up; the program's
  // folder when not given.
  std::optional<std::string> AppDir;
  bool AbortOnError = false;
  bool NoStart = false;  // download: leave the units in their normal mode
  // Unit commands: program a job even when its files did not load cleanly.
  bool IgnoreLoadErrors = false;
  // Unit commands: how long an operation may run before its units count as timed out; derived
  // from the job when not given.
  std::optional<double> TimeoutSeconds;
  // Unit commands and records: standard output carries JSON only, one object a line.
  bool Json = false;
  // Where the records and the serial-number ledger are (an SQLite file or a postgresql:// URL);
  // the station folder's setting when not given.
  std::string Records;
  // Unit commands: a run whose serial numbers the ledger already holds goes on from the next
  // free number instead of stopping.
  bool SnContinue = false;
  // records: the conditions (all must hold) and the CSV form.
  std::optional<uint32_t> QuerySerial;
  std::optional<int64_t> QuerySince;
  std::optional<std::string> QueryResult;
  bool Csv = false;
  // auto, verify: --verify checksum (true) or full (false); full when not given.
  std::optional<bool> VerifyByChecksum;
  bool Help = false;
};

// The verbs that load files only (info, convert); "project" writes and shows project files;
// every other verb drives the units.
bool IsFileVerb(const std::string& verb);

// Parses argv; throws UsageError with a message for the terminal when the line makes no sense.
Arguments ParseArguments(int argc, const char* const* argv);

class UsageError : public std::exception {
 public:
  explicit UsageError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The text of --help.
const char* HelpText();

}  // namespace tarvek::cli
