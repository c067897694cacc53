#pragma once

#include <cstdint>
#include <string_view>

namespace tarvek {

// How a unit's part in the last command stands. The bars, the command-line results and every
// record read this value; nothing infers a result from a bar's colour or from the order of calls.
enum class UnitOutcome : uint8_t {
  kNone,          // no command has started on the unit since the program started
  kRunning,       // its operation is going on
  kSucceeded,     // its operation ended with a success
  kFailed,        // its operation ended with a failure the unit or the host reported
  kTimedOut,      // the unit did not answer in time (or ran past its operation's bound)
  kHungUp,        // the unit's line hung up
  kNotConnected,  // the command was for every unit, and this configured unit was not connected
};

// The result word of a record of the ended operation (JSON, the records, the ledger's readers).
// Published: these words never change.
constexpr const char* OutcomeResultWord(UnitOutcome outcome) {
  switch (outcome) {
    case UnitOutcome::kSucceeded:
      return "succeeded";
    case UnitOutcome::kFailed:
      return "failed";
    case UnitOutcome::kTimedOut:
      return "timed out";
    case UnitOutcome::kHungUp:
      return "hung up";
    case UnitOutcome::kNotConnected:
      return "not found";
    case UnitOutcome::kNone:
    case UnitOutcome::kRunning:
      break;
  }
  return "";
}

// The word a bar shows for an ended operation; empty while none has ended. A bar is narrow: a
// success is "OK", the rest as the records say it.
constexpr const char* OutcomeWord(UnitOutcome outcome) {
  return outcome == UnitOutcome::kSucceeded ? "OK" : OutcomeResultWord(outcome);
}

// The outcome a result word stands for; kNone for a word that is none.
constexpr UnitOutcome OutcomeFromResultWord(std::string_view word) {
  for (const UnitOutcome o : {UnitOutcome::kSucceeded, UnitOutcome::kFailed, UnitOutcome::kTimedOut,
                              UnitOutcome::kHungUp, UnitOutcome::kNotConnected}) {
    if (word == OutcomeResultWord(o)) return o;
  }
  return UnitOutcome::kNone;
}

constexpr bool Ended(UnitOutcome outcome) {
  return outcome != UnitOutcome::kNone && outcome != UnitOutcome::kRunning;
}

}  // namespace tarvek
