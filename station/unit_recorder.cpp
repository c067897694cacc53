/*
 * Follows each unit through three states: none, open (Begin or a running outcome opened its
 * record) and ended (End closed it). Lines overwrite the open or ended record's text until Take
 * hands the record over. An ended record that is still waiting when the unit opens again is moved
 * to `early_`, so it is never overwritten. Take returns those first and then the others in the
 * order they ended.
 */
#include "station/unit_recorder.h"

#include <algorithm>
#include <utility>

namespace tarvek {

void UnitRecorder::Begin(int unit, UnitRecord start) {
  if (!ValidPort(unit)) return;
  // Moving the untaken record aside keeps it from being overwritten by `start`.
  if (state_[unit] == State::kEnded) TakeInto(unit, early_);
  records_[unit] = std::move(start);
  state_[unit] = State::kOpen;
}

void UnitRecorder::Line(int unit, std::string_view text) {
  if (!ValidPort(unit) || state_[unit] == State::kNone) return;
  records_[unit].text = text;
}

void UnitRecorder::Changed(int unit, UnitOutcome outcome, const std::string& now,
                           int64_t nowEpoch) {
  if (!ValidPort(unit)) return;
  if (outcome == UnitOutcome::kRunning) {
    // Keeps the record Begin opened, with its start time, when the running outcome follows it.
    if (state_[unit] == State::kOpen) return;
    if (state_[unit] == State::kEnded) TakeInto(unit, early_);
    // No Begin came first: the callback supplies the record.
    records_[unit] = unannounced_(unit);
    records_[unit].timeStart = now;
    state_[unit] = State::kOpen;
    return;
  }
  if (Ended(outcome)) End(unit, outcome, now, nowEpoch);
}

void UnitRecorder::End(int unit, UnitOutcome outcome, const std::string& now, int64_t nowEpoch) {
  if (!ValidPort(unit) || state_[unit] != State::kOpen) return;
  UnitRecord& r = records_[unit];
  r.result = outcome;
  r.timeEnd = now;
  r.timeEndEpoch = nowEpoch;
  state_[unit] = State::kEnded;
  endedOrder_.push_back(unit);
}

void UnitRecorder::TakeInto(int unit, std::vector<UnitRecord>& out) {
  out.push_back(std::move(records_[unit]));
  records_[unit] = UnitRecord{};
  state_[unit] = State::kNone;
  // Each unit in kEnded appears exactly once in `endedOrder_`, because End pushes it only on the
  // open-to-ended step, so find never returns end here.
  endedOrder_.erase(std::find(endedOrder_.begin(), endedOrder_.end(), unit));
}

std::vector<UnitRecord> UnitRecorder::Take() {
  // Records in `early_` ended before any record still in `endedOrder_`, so they come first; clear
  // leaves the moved-from vector empty for certain.
  std::vector<UnitRecord> out = std::move(early_);
  early_.clear();
  while (!endedOrder_.empty()) TakeInto(endedOrder_.front(), out);
  return out;
}

}  // namespace tarvek
