#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/unit_outcome.h"
#include "link/unit_link.h"
#include "station/unit_record.h"

namespace tarvek {

// Follows each unit's operation from its start to its end through the calls the lower layers make
// anyway (the unit's outcome and its log lines), and makes one UnitRecord of it. A record is taken
// once its operation has ended and its last lines are in: the handlers end some operations before
// they log the result line and some after, always within the same notification.
class UnitRecorder {
 public:
  // The record of a start nobody announced (a firmware upgrade a search reply set off).
  using Unannounced = std::function<UnitRecord(int unit)>;
  explicit UnitRecorder(Unannounced unannounced) : unannounced_(std::move(unannounced)) {}

  // The station is about to start an operation on the unit: `start` holds everything known then.
  // An ended record of the unit not yet taken is taken first (see Take).
  void Begin(int unit, UnitRecord start);
  // A unit line of the log: the last one before the record is taken is its text.
  void Line(int unit, std::string_view text);
  // The unit's outcome changed; `now` is the local time, as IsoTime writes it, and its epoch.
  void Changed(int unit, UnitOutcome outcome, const std::string& now, int64_t nowEpoch);
  // Ends the unit's open record with `outcome` even when the outcome it had stays the same (a unit
  // that was not connected for the last command either).
  void End(int unit, UnitOutcome outcome, const std::string& now, int64_t nowEpoch);
  // The records whose operations have ended, oldest first, handed over once.
  std::vector<UnitRecord> Take();

 private:
  enum class State : uint8_t { kNone, kOpen, kEnded };
  void TakeInto(int unit, std::vector<UnitRecord>& out);

  Unannounced unannounced_;
  PerUnit<State> state_{};
  PerUnit<UnitRecord> records_{};
  // The order the ended records are handed over in.
  std::vector<int> endedOrder_;
  std::vector<UnitRecord> early_;
};

}  // namespace tarvek
