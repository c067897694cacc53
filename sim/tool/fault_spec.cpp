/*
 * Parses a --fault option into the units it names and either a link fault or an off-line fault.
 * ParseFaultSpec splits the text into UNITS, KIND and KEYS. FaultKeys turns the keys into a map
 * and refuses duplicates. Each kind first refuses keys it does not take, then reads its own keys
 * and, for link faults, the shared trigger keys through ParseTrigger. Command, operation and step
 * names come from fixed tables; any other text must be a number. The same tables produce the help
 * lines.
 */
#include "sim/tool/fault_spec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "link/commands.h"
#include "sim/tool/usage_error.h"
#include "sim/unit_codes.h"

namespace tarvek::sim::tool {

namespace {

// A name accepted in place of a numeric code.
struct Name {
  std::string_view name;
  uint16_t code;
};

constexpr std::array kCommandNames{
    Name{"probe", command::kSearchProbe},
    Name{"job-header", kCmdJobHeader},
    Name{"driver", kCmdDriver},
    Name{"flash-block", kCmdFlashBlock},
    Name{"eep-block", kCmdEepBlock},
    Name{"operation", kCmdOperation},
    Name{"prog-flash", kCmdProgFlash},
    Name{"prog-eep", kCmdProgEep},
    Name{"read-flash", kCmdReadFlash},
    Name{"read-eep", kCmdReadEep},
    Name{"start-offline", kCmdStartOffline},
    Name{"firmware-block", command::kFirmwareBlock},
    Name{"firmware-finish", command::kFirmwareFinish},
};

constexpr std::array kOperationNames{
    Name{"erase", kOpErase},
    Name{"blank-check", kOpBlankCheck},
    Name{"read-checksum", kOpReadChecksum},
    Name{"read-bmi", kOpReadBmi},
    Name{"write-bmi", kOpWriteBmi},
    Name{"chip-info", kOpReadChipInfo},
    Name{"read-address", kOpReadAddress},
};

constexpr std::array kStepNames{
    Name{"init", status_step::kInitInterface},
    Name{"blank-check", status_step::kBlankCheck},
    Name{"erase", status_step::kErase},
    Name{"program", status_step::kProgramFlash},
    Name{"program-eep", status_step::kProgramEep},
    Name{"verify", status_step::kVerifyFlash},
    Name{"verify-eep", status_step::kVerifyEep},
    Name{"option", status_step::kProgramOption},
    Name{"complete", status_step::kCompleted},
};

template <size_t N>
uint32_t CodeByName(const std::array<Name, N>& names, std::string_view text, std::string_view what,
                    uint32_t max) {
  const auto named =
      std::find_if(names.begin(), names.end(), [text](const Name& n) { return n.name == text; });
  // Table names are tried first. Any other text must be a number from 0 to max, so "18" and "0x12"
  // are both accepted.
  if (named != names.end()) return named->code;
  return ParseNumber(text, what, 0, max);
}

// "  key=   name, name, ..." wrapped to the width of the help text.
template <size_t N>
std::string NameLines(std::string_view key, const std::array<Name, N>& names) {
  constexpr size_t kWidth = 96;
  const std::string indent(9, ' ');
  // The keys passed in are at most 5 characters. The padding therefore brings every name list to
  // column 9, the same as the indent of wrapped lines.
  std::string text = "  " + std::string(key) + std::string(7 - key.size(), ' ');
  size_t lineStart = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string item(names[k].name);
    if (k + 1 < names.size()) item += ",";
    // text.size() - lineStart is the length of the current output line, indent included. An item
    // wraps when that length plus a space and the item would pass 96.
    if (text.size() - lineStart + item.size() + 1 > kWidth) {
      text += "\n" + indent;
      // Setting lineStart before the indent makes the indent count toward the new line's width.
      lineStart = text.size() - indent.size();
    } else if (k > 0) {
      text += " ";
    }
    text += item;
  }
  return text + "\n";
}

// The KEY=VALUE list of a fault; a key without "=" is a flag.
class FaultKeys {
 public:
  // Items are split at commas. The text before "=" is the key and the text after it is the value;
  // an item with no "=" has no value. For example, "cmd=probe,every" gives cmd→"probe" and
  // every→no value. Empty text gives no keys. A trailing comma is accepted, but an empty item
  // inside the list, as in "a=1,,b", throws.
  FaultKeys(std::string_view text, std::string_view kind) : kind_(kind) {
    while (!text.empty()) {
      const size_t comma = text.find(',');
      const std::string_view item = text.substr(0, comma);
      const size_t equals = item.find('=');
      const std::string key(item.substr(0, equals));
      if (key.empty()) throw UsageError("empty key in fault " + kind_);
      std::optional<std::string> value;
      if (equals != std::string_view::npos) value = std::string(item.substr(equals + 1));
      // A key given twice is refused even when both values agree.
      if (!values_.emplace(key, value).second) {
        throw UsageError("key '" + key + "' given twice in fault " + kind_);
      }
      text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
  }

  // Refuses any key the kind does not take.
  void AllowOnly(const std::set<std::string>& allowed) const {
    for (const auto& [key, value] : values_) {
      if (!allowed.contains(key))
        throw UsageError("fault " + kind_ + " takes no key '" + key + "'");
    }
  }

  bool Has(const std::string& key) const { return values_.contains(key); }

  // Absent gives false and a bare key gives true; a key written with a value throws.
  bool Flag(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return false;
    if (it->second) throw UsageError("'" + key + "' in fault " + kind_ + " takes no value");
    return true;
  }

  // Absent gives nothing; a bare key throws. "code=" yields an empty value, which then has to pass
  // its own parsing.
  std::optional<std::string> Value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (!it->second) throw UsageError("'" + key + "' in fault " + kind_ + " needs a value");
    return it->second;
  }

  std::string Required(const std::string& key) const {
    auto value = Value(key);
    if (!value) throw UsageError("fault " + kind_ + " needs " + key + "=");
    return *value;
  }

 private:
  std::string kind_;
  std::map<std::string, std::optional<std::string>> values_;
};

// Every link fault kind accepts these keys, and ParseTrigger reads them.
const std::set<std::string> kTriggerKeys{"cmd", "op",    "param", "block",
                                         "nth", "after", "every", "in-offline"};

std::set<std::string> TriggerKeysAnd(std::initializer_list<std::string> own) {
  std::set<std::string> keys = kTriggerKeys;
  keys.insert(own);
  return keys;
}

// A field stays at its default when its key is absent, so an empty key list fires on the first
// command of any kind.
FaultTrigger ParseTrigger(const FaultKeys& keys) {
  FaultTrigger when;
  if (const auto cmd = keys.Value("cmd")) {
    when.command = static_cast<uint8_t>(CodeByName(kCommandNames, *cmd, "cmd", 0xFF));
  }
  const auto param = keys.Value("param");
  const auto block = keys.Value("block");
  if (param && block) throw UsageError("param= and block= name the same field; give one");
  if (param || block) {
    // block= is another spelling of param=. Whichever is given is parsed into 0..0xFFFF.
    when.param = static_cast<uint16_t>(ParseNumber(param ? *param : *block, "param", 0, 0xFFFF));
  }
  if (const auto op = keys.Value("op")) {
    // op= implies the operation command. "cmd=operation,op=erase" is accepted, but
    // "cmd=probe,op=erase" throws. Only cmd= can have set the command at this point, so the Value
    // lookup in the message finds it.
    if (when.command && *when.command != kCmdOperation) {
      throw UsageError("op= belongs to the operation command, not to cmd=" + *keys.Value("cmd"));
    }
    // At this point param has been set only by param= or block=.
    if (when.param) throw UsageError("op= sets the param; give op= or param=, not both");
    when.command = kCmdOperation;
    when.param = static_cast<uint16_t>(CodeByName(kOperationNames, *op, "op", 0xFFFF));
  }

  // Has counts a key in any form, so "every=1" still counts as a counter here; Flag below then
  // refuses its value.
  const int counters = int{keys.Has("nth")} + int{keys.Has("after")} + int{keys.Has("every")};
  if (counters > 1) throw UsageError("give one of nth=, after= and every");
  if (const auto nth = keys.Value("nth")) when.occurrence = ParseNumber(*nth, "nth", 1, 1000000);
  if (const auto after = keys.Value("after")) {
    // after=N fires on the match following the first N. For example, after=2 stores 3, the same as
    // nth=3.
    when.occurrence = ParseNumber(*after, "after", 0, 1000000) + 1;
  }
  // 0 is what this parser stores for every.
  if (keys.Flag("every")) when.occurrence = 0;
  when.inOffline = keys.Flag("in-offline");
  return when;
}

// Off-line faults take no trigger keys. The code range starts at 1, so an errorCode of 0 in the
// check below can only mean code= was not given.
OfflineFault ParseOfflineFault(const FaultKeys& keys) {
  keys.AllowOnly({"step", "chip", "code", "bad-balance"});
  OfflineFault fault;
  fault.step = static_cast<uint8_t>(CodeByName(kStepNames, keys.Required("step"), "step", 0xFF));
  if (const auto chip = keys.Value("chip")) fault.chip = ParseNumber(*chip, "chip", 0, 0xFFFFFFFF);
  if (const auto code = keys.Value("code")) {
    fault.errorCode = static_cast<uint8_t>(ParseNumber(*code, "code", 1, 0xFF));
  }
  fault.badBalance = keys.Flag("bad-balance");
  if (fault.errorCode == 0 && !fault.badBalance) {
    throw UsageError("fault offline needs code= or bad-balance");
  }
  return fault;
}

Fault ParseLinkFault(std::string_view kind, const FaultKeys& keys) {
  // The trigger is read only inside each branch, after AllowOnly. A stray key is therefore
  // reported before any trigger problem.
  const auto when = [&keys] { return ParseTrigger(keys); };
  if (kind == "error-code") {
    keys.AllowOnly(TriggerKeysAnd({"code"}));
    // Unlike an off-line fault, a link error code may be 0.
    const auto code = static_cast<uint8_t>(ParseNumber(keys.Required("code"), "code", 0, 0xFF));
    return Fault::ErrorCode(when(), code);
  }
  if (kind == "bad-check") {
    keys.AllowOnly(kTriggerKeys);
    return Fault::BadCheckWord(when());
  }
  if (kind == "drop") {
    keys.AllowOnly(kTriggerKeys);
    return Fault::DropReply(when());
  }
  if (kind == "delay") {
    keys.AllowOnly(TriggerKeysAnd({"ms"}));
    // One tick of a served unit is one millisecond.
    return Fault::DelayReply(when(), ParseNumber(keys.Required("ms"), "ms", 0, 3600000));
  }
  if (kind == "garbage-before") {
    keys.AllowOnly(TriggerKeysAnd({"bytes"}));
    return Fault::GarbageBefore(when(), ParseHexBytes(keys.Required("bytes"), "bytes"));
  }
  if (kind == "garbage-inside") {
    keys.AllowOnly(TriggerKeysAnd({"bytes", "at"}));
    const auto at = keys.Value("at");
    return Fault::GarbageInside(when(), ParseHexBytes(keys.Required("bytes"), "bytes"),
                                at ? ParseNumber(*at, "at", 0, 0xFFFF) : 1);
  }
  if (kind == "vanish") {
    keys.AllowOnly(kTriggerKeys);
    return Fault::Vanish(when());
  }
  if (kind == "ignore") {
    keys.AllowOnly(kTriggerKeys);
    return Fault::Ignore(when());
  }
  if (kind == "chatter") {
    keys.AllowOnly(TriggerKeysAnd({"ms"}));
    const auto ms = keys.Value("ms");
    // chatter's ms defaults to 300.
    return Fault::Chatter(when(), ms ? ParseNumber(*ms, "ms", 1, 3600000) : 300);
  }
  // "offline" is listed because ParseFaultSpec handles that kind before calling here.
  throw UsageError("unknown fault kind '" + std::string(kind) +
                   "' (error-code, bad-check, drop, delay, garbage-before, garbage-inside, "
                   "vanish, ignore, chatter, offline)");
}

}  // namespace

// The first colon ends UNITS and the next one ends KIND; everything after that is the key list,
// colons included. For example, "1-2:delay:ms=50,nth=3" gives units 1 and 2, kind "delay", and the
// keys ms and nth. With no second colon the key list is empty, so kinds with required keys throw.
FaultSpec ParseFaultSpec(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    throw UsageError("--fault needs UNITS:KIND[:KEYS], not '" + std::string(text) + "'");
  }
  // The unit list is parsed first, so a bad unit list is reported before a bad kind.
  FaultSpec parsed{ParseUnitSet(text.substr(0, colon)), Fault{}};
  std::string_view rest = text.substr(colon + 1);
  const size_t keysAt = rest.find(':');
  const std::string_view kind = rest.substr(0, keysAt);
  const FaultKeys keys(
      keysAt == std::string_view::npos ? std::string_view{} : rest.substr(keysAt + 1), kind);
  if (kind == "offline") {
    parsed.fault = ParseOfflineFault(keys);
  } else {
    parsed.fault = ParseLinkFault(kind, keys);
  }
  return parsed;
}

std::string FaultNamesHelp() {
  return NameLines("cmd=", kCommandNames) + NameLines("op=", kOperationNames) +
         NameLines("step=", kStepNames);
}

}  // namespace tarvek::sim::tool
