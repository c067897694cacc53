#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "sim/fault_plan.h"
#include "sim/tool/option_values.h"

namespace tarvek::sim::tool {

// One --fault option: the units it is given to and the fault itself, either a fault of the
// link (on a received command) or a fault of an off-line run.
//
//   UNITS:KIND[:KEY=VALUE,...]
//
// Kinds and their keys (every kind but `offline` also takes the trigger keys below):
//   error-code      code=N (required)     the command is not carried out, a short reply says N
//   bad-check                             the reply's check word is inverted
//   drop                                  the command is carried out, its reply is lost
//   delay           ms=N (required)       the reply leaves N ms later
//   garbage-before  bytes=HEX (required)  the bytes go out before the reply's frame
//   garbage-inside  bytes=HEX (required), at=N (default 1: behind the opening END)
//   vanish                                the unit answers nothing from this command on
//   ignore                                the command is neither carried out nor answered; an
//                                         off-line run goes on reporting
//   offline         step=NAME|N (required), chip=N (default 0 = every chip), code=N, bad-balance
//                                         (code or bad-balance required)
// Trigger keys: cmd=NAME|N, op=NAME|N (the operation command with that operation code),
// param=N or block=N (the header param; for data blocks the block number in 1 KB units),
// nth=N (default 1), after=N (the same as nth=N+1), every (each matching command), in-offline
// (only commands that arrive while the unit is in off-line mode; the others are not counted).
// Without a trigger a fault fires on the first command of any kind.
struct FaultSpec {
  UnitSet units;
  std::variant<Fault, OfflineFault> fault;
};

// Throws UsageError when the text does not follow the syntax above.
FaultSpec ParseFaultSpec(std::string_view text);

// The names accepted for cmd=, op= and step=, for --help.
std::string FaultNamesHelp();

}  // namespace tarvek::sim::tool
