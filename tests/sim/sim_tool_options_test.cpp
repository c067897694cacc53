/*
 * Tests for the tool's command-line, unit-list, fault-spec and console-line parsers, each fed text
 * and checked against the values or UsageError it must produce. Parse builds an argv the way main
 * receives one, and Units turns unit numbers counted from 1 into a UnitSet. Describe prints every
 * field of a parsed fault, so the fault tests can compare a parsed fault with an expected one as
 * two strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sim/tool/console_command.h"
#include "sim/tool/fault_spec.h"
#include "sim/tool/tool_options.h"
#include "sim/tool/usage_error.h"

namespace tarvek::sim::tool {
namespace {

// The program name goes in front so that the options start at argv[1]; the pointers stay valid
// because `args` is owned by this call until ParseToolOptions returns.
ToolOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tarvek-unit-sim");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return ParseToolOptions(static_cast<int>(argv.size()), argv.data());
}

// Each argument gets a leading space, so {"--units", "0"} becomes " --units 0"; it is only used as
// trace text.
std::string Join(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) line += " " + arg;
  return line;
}

// Unit n sets bit n-1, so Units({1, 4}) sets bits 0 and 3.
UnitSet Units(std::initializer_list<int> numbers) {
  UnitSet units;
  for (const int n : numbers) units.set(static_cast<size_t>(n - 1));
  return units;
}

TEST(SimToolOptions, UnitOptionsGoToTheUnitsNamed) {
  // A bare value goes to every unit, while a "k:", "a-b:" or "a,b" prefix goes only to the units
  // named. A value named for a unit wins over a bare one, whatever their order: unit 1 keeps V1.1,
  // and units 3 and 4 take V3.
  const ToolOptions options =
      Parse({"--units", "4", "--version", "V1.1", "--version", "2:V2.5", "--version=3-4:V3",
             "--generic=1,3", "--flash-kb", "3:8", "--flash-kb", "4:200", "--no-chip=4",
             "--read-protected=2", "--write-protected", "--upgrade-version", "1:V9"});
  struct Expected {
    std::string version;
    bool generic;
    uint32_t flashKb;
    bool chipPresent;
    bool readProtected;
  };
  // Row k is unit k+1. 64 is the flash size of a unit that no --flash-kb names.
  const Expected expected[] = {
      {"V1.1", true, 64, true, false},
      {"V2.5", false, 64, true, true},
      {"V3", true, 8, true, false},
      {"V3", false, 200, false, false},
  };
  ASSERT_EQ(options.unitCount, 4);
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("unit " + std::to_string(k + 1));
    const UnitOptions& unit = options.units[k];
    EXPECT_EQ(unit.version, expected[k].version);
    EXPECT_EQ(unit.generic, expected[k].generic);
    EXPECT_EQ(unit.flashKb, expected[k].flashKb);
    EXPECT_EQ(unit.chipPresent, expected[k].chipPresent);
    EXPECT_EQ(unit.readProtected, expected[k].readProtected);
    EXPECT_TRUE(unit.writeProtected);
    EXPECT_EQ(unit.upgradeVersion.has_value(), k == 0);
  }
}

TEST(SimToolOptions, RestartTimeAndBareIdentityPerUnit) {
  // The bare 250 reaches units 1 and 3, "2:0" overrides it for unit 2, and when the option is
  // absent the time is 0 (last line).
  const ToolOptions options =
      Parse({"--units", "3", "--restart-ms", "250", "--restart-ms=2:0", "--bare-identity=2-3"});
  EXPECT_EQ(options.units[0].restartMs, 250u);
  EXPECT_EQ(options.units[1].restartMs, 0u);
  EXPECT_EQ(options.units[2].restartMs, 250u);
  EXPECT_FALSE(options.units[0].bareIdentity);
  EXPECT_TRUE(options.units[1].bareIdentity);
  EXPECT_TRUE(options.units[2].bareIdentity);
  EXPECT_EQ(Parse({}).units[0].restartMs, 0u);
}

TEST(SimToolOptions, OffLineAcknowledgementPerUnit) {
  // The values are lowercase words, and echo is the default when nothing is given.
  const ToolOptions options = Parse(
      {"--units", "3", "--offline-ack", "fa", "--offline-ack=2:none", "--offline-ack=3:echo"});
  EXPECT_EQ(options.units[0].offlineAck, OfflineAck::kFa);
  EXPECT_EQ(options.units[1].offlineAck, OfflineAck::kNone);
  EXPECT_EQ(options.units[2].offlineAck, OfflineAck::kEcho);
  EXPECT_EQ(Parse({}).units[0].offlineAck, OfflineAck::kEcho);
}

TEST(SimToolOptions, FaultsGoToTheirUnitsInOrder) {
  // "1,3:drop" gives both units one fault, and unit 3 then keeps its delay behind it in the order
  // given. The offline kind goes to offlineFaults and never to faults, and "all" gives each of the
  // three units one.
  const ToolOptions options =
      Parse({"--units", "3", "--fault", "1,3:drop", "--fault", "3:delay:ms=5", "--fault",
             "all:offline:step=verify,code=0x31"});
  EXPECT_EQ(options.units[0].faults.size(), 1u);
  EXPECT_TRUE(options.units[1].faults.empty());
  ASSERT_EQ(options.units[2].faults.size(), 2u);
  EXPECT_EQ(options.units[2].faults[0].kind, FaultKind::kDropReply);
  EXPECT_EQ(options.units[2].faults[1].kind, FaultKind::kDelayReply);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(options.units[k].offlineFaults.size(), 1u);
}

// --line-rate fills in the default flash time and chip read rate. An explicit value wins, even 0,
// and one given without --line-rate is still returned (7, 400), while unset values without it are
// 0.
TEST(SimToolOptions, LinkTiming) {
  struct Case {
    std::vector<std::string> args;
    bool lineRate;
    uint32_t flashMs;
    uint32_t chipReadKbPerS;
  };
  const Case cases[] = {
      {{}, false, 0, 0},
      {{"--line-rate"}, true, kDefaultFlashMsPerBlock, kDefaultChipReadKbPerS},
      {{"--line-rate", "--flash-ms-per-block", "0"}, true, 0, kDefaultChipReadKbPerS},
      {{"--flash-ms-per-block=7"}, false, 7, 0},
      {{"--line-rate", "--chip-read-kbps", "0"}, true, kDefaultFlashMsPerBlock, 0},
      {{"--chip-read-kbps=400"}, false, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    const ToolOptions options = Parse(c.args);
    EXPECT_EQ(options.lineRate, c.lineRate);
    EXPECT_EQ(options.FlashMsPerBlock(), c.flashMs);
    EXPECT_EQ(options.ChipReadKbPerS(), c.chipReadKbPerS);
  }
}

// Each line must throw UsageError. The cases include a unit count outside 1 to 10, a missing
// value, an unknown option or bare word, a value on a flag, zero sizes, and versions that are
// empty or hold a space. They also cover units beyond --units or beyond 10, fault keys that do not
// belong to their kind or clash (op already fixes both cmd and param, nth against every), an
// over-long restart time, and ack words in the wrong case.
TEST(SimToolOptions, RefusedLines) {
  const std::vector<std::string> cases[] = {
      {"--units", "0"},
      {"--units", "11"},
      {"--units"},
      {"--bogus"},
      {"extra"},
      {"--line-rate=1"},
      {"--flash-kb", "0"},
      {"--chip-read-kbps", "fast"},
      {"--insert-every", "0"},
      {"--version", ""},
      {"--version", "V 1"},
      {"--units", "2", "--version", "3:V1"},
      {"--units", "2", "--generic=3"},
      {"--fault", "2:drop"},
      {"--generic=11"},
      {"--fault", "drop"},
      {"--fault", "1:bogus"},
      {"--fault", "1:drop:code=3"},
      {"--fault", "1:error-code"},
      {"--fault", "1:error-code:code=0x100"},
      {"--fault", "1:delay:ms=x"},
      {"--fault", "1:garbage-before:bytes=5"},
      {"--fault", "1:garbage-before:bytes=5G"},
      {"--fault", "1:drop:cmd=nonsense"},
      {"--fault", "1:drop:op=erase,cmd=prog-flash"},
      {"--fault", "1:drop:op=erase,param=3"},
      {"--fault", "1:drop:param=1,block=1"},
      {"--fault", "1:drop:nth=2,every"},
      {"--fault", "1:drop:nth=0"},
      {"--fault", "1:drop:every=1"},
      {"--fault", "1:drop:cmd=driver,cmd=probe"},
      {"--fault", "1:offline:code=0x2C"},
      {"--fault", "1:offline:step=program"},
      {"--fault", "1:offline:step=program,code=1,cmd=probe"},
      {"--fault", "1:offline:step=program,code=1,in-offline"},
      {"--fault", "1:ignore:code=3"},
      {"--fault", "1:ignore:in-offline=1"},
      {"--restart-ms", "x"},
      {"--restart-ms", "3600001"},
      {"--units", "2", "--restart-ms", "3:100"},
      {"--bare-identity=11"},
      {"--units", "2", "--bare-identity=3"},
      {"--offline-ack", "FA"},
      {"--offline-ack", ""},
      {"--offline-ack"},
      {"--units", "2", "--offline-ack", "3:none"},
  };
  for (const auto& args : cases) {
    EXPECT_THROW(Parse(args), UsageError) << Join(args);
  }
}

// Lists are "all", single numbers, ascending ranges and commas between them. Refused are empty
// text, 0, 11, a descending or open range, an empty item, letters and spaces.
TEST(SimToolOptions, UnitLists) {
  struct Case {
    std::string text;
    UnitSet units;
  };
  const Case cases[] = {
      {"all", UnitSet().set()},
      {"3", Units({3})},
      {"1,4", Units({1, 4})},
      {"2-4,10", Units({2, 3, 4, 10})},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUnitSet(c.text), c.units) << c.text;
  // `text` is a std::string built from each literal, so ParseUnitSet receives the same type as in
  // the accepted cases.
  for (const std::string text : {"", "0", "11", "4-2", "1,,2", "1-", "a", "1 2"}) {
    EXPECT_THROW(ParseUnitSet(text), UsageError) << text;
  }
}

// An unset command or param prints as "any", so a fault that matches any command differs in text
// from one tied to command 0.
std::string Describe(const std::variant<Fault, OfflineFault>& fault) {
  if (const auto* f = std::get_if<OfflineFault>(&fault)) {
    return "offline step " + std::to_string(f->step) + " chip " + std::to_string(f->chip) +
           " code " + std::to_string(f->errorCode) + (f->badBalance ? " bad balance" : "");
  }
  const Fault& f = std::get<Fault>(fault);
  std::string text = "kind " + std::to_string(static_cast<int>(f.kind));
  text += " cmd " + (f.when.command ? std::to_string(*f.when.command) : "any");
  text += " param " + (f.when.param ? std::to_string(*f.when.param) : "any");
  text += " nth " + std::to_string(f.when.occurrence) + (f.when.inOffline ? " in-offline" : "");
  text += " code " + std::to_string(f.errorCode);
  text += " ticks " + std::to_string(f.delayTicks) + " garbage";
  for (const uint8_t b : f.garbage) text += " " + std::to_string(b);
  return text + " at " + std::to_string(f.garbageOffset);
}

TEST(SimToolFaultSpec, EveryKind) {
  // Each case is a spec text with the units and the exact fault it must produce.
  struct Case {
    std::string text;
    UnitSet units;
    std::variant<Fault, OfflineFault> fault;
  };
  // Command names map to codes, for example prog-flash to 0x95, probe to 0xA3 and job-header to
  // 0x53. An op becomes command 0x93 with its param (blank-check 0x05, erase 0x03). Numbers may be
  // decimal or hex (code=32 gives 0x20), and byte strings may be spaced or not, in either case.
  // "every" sets occurrence 0 and the default is 1. after=5 means occurrence 6, the first command
  // after five answered ones. garbage-inside defaults to at=1, and step=program becomes 0x40.
  const Case cases[] = {
      {"1:error-code:cmd=prog-flash,block=8,code=0x2C", Units({1}),
       Fault::ErrorCode({.command = 0x95, .param = 8}, 0x2C)},
      {"2:error-code:cmd=probe,code=32", Units({2}), Fault::ErrorCode({.command = 0xA3}, 0x20)},
      {"all:bad-check:op=blank-check", UnitSet().set(),
       Fault::BadCheckWord({.command = 0x93, .param = 0x05})},
      {"1:drop:cmd=0x9B,every", Units({1}), Fault::DropReply({.command = 0x9B, .occurrence = 0})},
      {"1:delay:ms=250,nth=3", Units({1}),
       Fault::DelayReply({.command = {}, .param = {}, .occurrence = 3}, 250)},
      {"1-2:garbage-before:bytes=55 aa", Units({1, 2}), Fault::GarbageBefore({}, {0x55, 0xAA})},
      {"1:garbage-inside:bytes=DB41", Units({1}), Fault::GarbageInside({}, {0xDB, 0x41}, 1)},
      {"1:garbage-inside:bytes=00,at=4,op=erase", Units({1}),
       Fault::GarbageInside({.command = 0x93, .param = 0x03}, {0x00}, 4)},
      {"1:vanish", Units({1}), Fault::Vanish({})},
      {"1:vanish:after=5", Units({1}),
       Fault::Vanish({.command = {}, .param = {}, .occurrence = 6})},
      {"1:vanish:cmd=firmware-block,param=3", Units({1}),
       Fault::Vanish({.command = 0xB7, .param = 3})},
      {"1:ignore:every,in-offline", Units({1}),
       Fault::Ignore({.command = {}, .param = {}, .occurrence = 0, .inOffline = true})},
      {"1:drop:cmd=job-header,in-offline", Units({1}),
       Fault::DropReply({.command = 0x53, .param = {}, .occurrence = 1, .inOffline = true})},
      {"2:offline:step=program,chip=3,code=0x2C", Units({2}), OfflineFault{0x40, 3, 0x2C, false}},
      {"1:offline:step=0xF0,bad-balance", Units({1}), OfflineFault{0xF0, 0, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FaultSpec parsed = ParseFaultSpec(c.text);
    EXPECT_EQ(parsed.units, c.units);
    EXPECT_EQ(Describe(parsed.fault), Describe(c.fault));
  }
}

TEST(SimToolConsole, Lines) {
  using Verb = ConsoleCommand::Verb;
  struct Case {
    std::string line;
    std::optional<Verb> verb;  // unset: no command
    UnitSet units;
    bool error;
  };
  const Case cases[] = {
      {"insert", Verb::kInsert, UnitSet().set(), false},
      {"start 2-3\n", Verb::kStart, Units({2, 3}), false},
      {"  remove 1\r", Verb::kRemove, Units({1}), false},
      {"quit", Verb::kQuit, {}, false},
      {"frames 2", Verb::kFrames, Units({2}), false},
      {"   ", std::nullopt, {}, false},
      {"quit 1", std::nullopt, {}, true},
      {"insert 11", std::nullopt, {}, true},
      {"jump", std::nullopt, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedConsoleLine parsed = ParseConsoleLine(c.line);
    EXPECT_EQ(!parsed.error.empty(), c.error);
    // ASSERT rather than EXPECT, so the dereferences below only run when a command was both
    // expected and parsed.
    ASSERT_EQ(parsed.command.has_value(), c.verb.has_value());
    if (!c.verb) continue;
    EXPECT_EQ(parsed.command->verb, *c.verb);
    EXPECT_EQ(parsed.command->units, c.units);
  }
}

}  // namespace
}  // namespace tarvek::sim::tool
