/*
 * Turns the simulator's argv into a ToolOptions value. ArgumentCursor walks the words one at a
 * time. OptionParser::Take reads each option name and either sets a tool-wide field or applies a
 * setting to every unit in a unit set. Parse then checks that no unit was named beyond the unit
 * count. Per-unit values take an optional "UNITS:" prefix and per-unit flags an optional "=UNITS",
 * and both default to every unit. Any malformed word throws UsageError, which ParseToolOptions
 * passes on to its caller.
 */
#include "sim/tool/tool_options.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "sim/tool/fault_spec.h"
#include "sim/tool/option_values.h"
#include "sim/tool/usage_error.h"

namespace tarvek::sim::tool {

namespace {

constexpr size_t kMaxVersionLength = 64;

// Walks argv, splitting "--name=value" and fetching the value of "--name value".
class ArgumentCursor {
 public:
  // The cursor keeps string views into argv's strings, so argv must outlive every Name and Value
  // it hands out.
  ArgumentCursor(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  bool Next() {
    // index_ starts at 0 and is raised before use, so argv[0], the program, is never read as an
    // option.
    if (++index_ >= argc_) return false;
    const std::string_view arg = argv_[index_];
    const size_t equals = arg.find('=');
    name_ = arg.substr(0, equals);
    // Only a word starting with "--" gets an attached value, so "--units=3" gives name "--units"
    // and value "3". The name is still cut at the first '=' for any word.
    hasAttached_ = arg.starts_with("--") && equals != std::string_view::npos;
    attached_ = hasAttached_ ? arg.substr(equals + 1) : std::string_view{};
    return true;
  }

  std::string_view Name() const { return name_; }

  std::string_view Value() {
    if (hasAttached_) return attached_;
    // A separate value is the next word, and raising index_ here makes the following Next skip it.
    // "--units" as the last word throws.
    if (index_ + 1 >= argc_) throw UsageError(std::string(name_) + " needs a value");
    return argv_[++index_];
  }

  // The "=UNITS" of a flag; every unit without it.
  std::string_view FlagUnits() const { return hasAttached_ ? attached_ : "all"; }

  // Used by flags that take no unit set, so "--line-rate=1" is refused rather than ignored.
  void RefuseValue() const {
    if (hasAttached_) throw UsageError(std::string(name_) + " takes no value");
  }

 private:
  int argc_;
  const char* const* argv_;
  int index_ = 0;
  std::string_view name_;
  bool hasAttached_ = false;
  std::string_view attached_;
};

// Splits "[UNITS:]VALUE".
struct UnitsAndValue {
  std::string_view units = "all";
  std::string_view value;
};

// Only a prefix that LooksLikeUnitSet accepts is split off, so a value holding a colon without
// such a prefix stays whole. "V1.0" yields units "all" and value "V1.0".
UnitsAndValue SplitUnitPrefix(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos && LooksLikeUnitSet(text.substr(0, colon))) {
    return {text.substr(0, colon), text.substr(colon + 1)};
  }
  return {"all", text};
}

std::string VersionText(std::string_view text) {
  // Accepts 1 to kMaxVersionLength characters, each above the blank and below DEL, so "V1 0" and
  // an empty text are both refused.
  bool printable = !text.empty() && text.size() <= kMaxVersionLength;
  for (const char c : text) printable = printable && c > ' ' && c < 0x7F;
  if (!printable) {
    throw UsageError("a version is 1 to " + std::to_string(kMaxVersionLength) +
                     " printable characters without blanks, not '" + std::string(text) + "'");
  }
  return std::string(text);
}

OfflineAck OfflineAckOf(std::string_view text) {
  if (text == "echo") return OfflineAck::kEcho;
  if (text == "fa") return OfflineAck::kFa;
  if (text == "none") return OfflineAck::kNone;
  throw UsageError("--offline-ack is echo, fa or none, not '" + std::string(text) + "'");
}

class OptionParser {
 public:
  ToolOptions Parse(int argc, const char* const* argv) {
    ArgumentCursor args(argc, argv);
    while (args.Next()) Take(args);
    // Checked only after every word is read, so unit-specific options may come before or after
    // "--units". "--units 2 --version 3:V2" ends here, with unit 3 named but --units 2.
    if (highestUnitNamed_ > options_.unitCount) {
      throw UsageError("unit " + std::to_string(highestUnitNamed_) + " is named, but --units is " +
                       std::to_string(options_.unitCount));
    }
    return options_;
  }

 private:
  void Take(ArgumentCursor& args) {
    const std::string_view name = args.Name();
    if (name == "--help" || name == "-h") {
      options_.help = true;
    } else if (name == "--units") {
      options_.unitCount = static_cast<int>(ParseNumber(args.Value(), "--units", 1, kMaxUnits));
    } else if (name == "--config-dir") {
      options_.configDir = args.Value();
      if (options_.configDir.empty()) throw UsageError("--config-dir needs a folder");
    } else if (name == "--line-rate") {
      args.RefuseValue();
      options_.lineRate = true;
    } else if (name == "--flash-ms-per-block") {
      options_.flashMsPerBlock = ParseNumber(args.Value(), "--flash-ms-per-block", 0, 60000);
    } else if (name == "--chip-read-kbps") {
      options_.chipReadKbPerS = ParseNumber(args.Value(), "--chip-read-kbps", 0, 1000000);
    } else if (name == "--insert-every") {
      options_.insertEveryMs = ParseNumber(args.Value(), "--insert-every", 1, 3600000);
    } else if (name == "--exit-after") {
      options_.exitAfterSeconds = ParseNumber(args.Value(), "--exit-after", 0, 86400 * 365);
    } else if (name == "--version") {
      const auto [units, value] = SplitUnitPrefix(args.Value());
      const std::string version = VersionText(value);
      ForUnits(units, [&](UnitOptions& u) { u.version = version; });
    } else if (name == "--upgrade-version") {
      const auto [units, value] = SplitUnitPrefix(args.Value());
      const std::string version = VersionText(value);
      ForUnits(units, [&](UnitOptions& u) { u.upgradeVersion = version; });
    } else if (name == "--restart-ms") {
      const auto [units, value] = SplitUnitPrefix(args.Value());
      const uint32_t ms = ParseNumber(value, "--restart-ms", 0, 3600000);
      ForUnits(units, [&](UnitOptions& u) { u.restartMs = ms; });
    } else if (name == "--offline-ack") {
      const auto [units, value] = SplitUnitPrefix(args.Value());
      const OfflineAck ack = OfflineAckOf(value);
      ForUnits(units, [&](UnitOptions& u) { u.offlineAck = ack; });
    } else if (name == "--bare-identity") {
      ForUnits(args.FlagUnits(), [](UnitOptions& u) { u.bareIdentity = true; });
    } else if (name == "--flash-kb") {
      const auto [units, value] = SplitUnitPrefix(args.Value());
      const uint32_t kb = ParseNumber(value, "--flash-kb", 1, 4096);
      ForUnits(units, [&](UnitOptions& u) { u.flashKb = kb; });
    } else if (name == "--generic") {
      ForUnits(args.FlagUnits(), [](UnitOptions& u) { u.generic = true; });
    } else if (name == "--no-chip") {
      ForUnits(args.FlagUnits(), [](UnitOptions& u) { u.chipPresent = false; });
    } else if (name == "--read-protected") {
      ForUnits(args.FlagUnits(), [](UnitOptions& u) { u.readProtected = true; });
    } else if (name == "--write-protected") {
      ForUnits(args.FlagUnits(), [](UnitOptions& u) { u.writeProtected = true; });
    } else if (name == "--fault") {
      const std::string_view text = args.Value();
      const FaultSpec parsed = ParseFaultSpec(text);
      // ParseFaultSpec returns the unit set itself, so "all:" is recognised by the text's prefix.
      // This keeps an every-unit fault from counting as naming units.
      if (!text.starts_with("all:")) NoteUnits(parsed.units);
      // Each unit in the set gets its own copy of the fault, in the list for its kind: faults for
      // a Fault, otherwise offlineFaults.
      ForEach(parsed.units, [&parsed](UnitOptions& u) {
        if (const auto* fault = std::get_if<Fault>(&parsed.fault)) {
          u.faults.push_back(*fault);
        } else {
          u.offlineFaults.push_back(std::get<OfflineFault>(parsed.fault));
        }
      });
    } else {
      throw UsageError("unknown option " + std::string(name));
    }
  }

  template <typename Apply>
  void ForUnits(std::string_view unitsText, Apply apply) {
    const UnitSet units = ParseUnitSet(unitsText);
    // A set written as "all" is never recorded, since it covers only the units there are. Only
    // sets named by number raise highestUnitNamed_.
    if (unitsText != "all") NoteUnits(units);
    ForEach(units, apply);
  }

  template <typename Apply>
  void ForEach(const UnitSet& units, Apply apply) {
    // Bit k of the set selects entry k of units, which is unit k+1.
    for (size_t k = 0; k < units.size(); ++k) {
      if (units.test(k)) apply(options_.units[k]);
    }
  }

  // "all" means the units there are; a unit named by number must exist.
  void NoteUnits(const UnitSet& units) {
    for (size_t k = 0; k < units.size(); ++k) {
      // Bit k names unit k+1, so a set with bits 0 and 3 raises highestUnitNamed_ to at least 4.
      if (units.test(k)) highestUnitNamed_ = std::max(highestUnitNamed_, static_cast<int>(k) + 1);
    }
  }

  ToolOptions options_;
  int highestUnitNamed_ = 0;
};

}  // namespace

// A given value wins even when it is 0, and lineRate decides only when none was given.
// "--line-rate" alone gives kDefaultFlashMsPerBlock; "--line-rate --flash-ms-per-block 0" gives 0.
uint32_t ToolOptions::FlashMsPerBlock() const {
  if (flashMsPerBlock) return *flashMsPerBlock;
  return lineRate ? kDefaultFlashMsPerBlock : 0;
}

// Same precedence as FlashMsPerBlock: a given --chip-read-kbps first, then kDefaultChipReadKbPerS
// under --line-rate, then 0.
uint32_t ToolOptions::ChipReadKbPerS() const {
  if (chipReadKbPerS) return *chipReadKbPerS;
  return lineRate ? kDefaultChipReadKbPerS : 0;
}

ToolOptions ParseToolOptions(int argc, const char* const* argv) {
  // A fresh OptionParser for each call, so no unit settings or highestUnitNamed_ carry over from
  // an earlier parse.
  return OptionParser().Parse(argc, argv);
}

}  // namespace tarvek::sim::tool
