/*
 * Implements each operator hook by appending to, or overwriting, the public fields declared in the
 * header, so that tests can read back what was shown. Question hooks take scripted answers from
 * the front of their deques and fall back to a fixed default once a deque is empty. Unit and panel
 * indices outside the fixed-size containers are dropped.
 */
#include "tests/support/recording_operator.h"

#include "core/str_printf.h"

namespace tarvek::testing {

void RecordingOperator::Log(std::string_view text) {
  log.emplace_back(text);
  // LineShown is given the line as it is stored in log.
  LineShown(log.back());
}

void RecordingOperator::LogDirect(std::string_view text) {
  log.emplace_back(text);
  directLog.emplace_back(text);
  LineShown(log.back());
}

void RecordingOperator::ShowMessage(std::string_view text) {
  messages.emplace_back(text);
}

void RecordingOperator::WarnLoad(std::string_view text) {
  loadWarnings.emplace_back(text);
  // After the warning is recorded, the base class's WarnLoad still runs, which the header says
  // logs it the way the window does.
  Operator::WarnLoad(text);
}

LineErrorAnswer RecordingOperator::AskLineError(std::string_view text) {
  lineErrors.emplace_back(text);
  // An empty script answers Ok, so tests that expect no line errors need no setup.
  if (lineErrorAnswers.empty()) return LineErrorAnswer::Ok;
  const auto answer = lineErrorAnswers.front();
  lineErrorAnswers.pop_front();
  return answer;
}

uint32_t RecordingOperator::AskBinOffset(uint32_t current) {
  events.push_back(StrPrintf("bin-offset 0x%08x", current));
  if (binOffsetAnswers.empty()) return current;
  const auto answer = binOffsetAnswers.front();
  binOffsetAnswers.pop_front();
  return answer;
}

void RecordingOperator::SetStatusPanel(int panel, std::string_view text) {
  // statusPanels starts with three entries, so panels outside 0..2 are ignored.
  if (panel >= 0 && panel < static_cast<int>(statusPanels.size())) statusPanels[panel] = text;
}

void RecordingOperator::ChipViewsReset(bool hasEep, std::string_view chipInfoCaption) {
  events.push_back(StrPrintf("views-reset eep=%d \"%.*s\"", hasEep ? 1 : 0,
                             static_cast<int>(chipInfoCaption.size()), chipInfoCaption.data()));
}

void RecordingOperator::FillFlashView(uint32_t first, uint32_t last) {
  events.push_back(StrPrintf("flash-view 0x%x..0x%x", first, last));
}

void RecordingOperator::FillEepView() {
  events.emplace_back("eep-view");
}

void RecordingOperator::SetEraseEepChecked(bool checked) {
  events.push_back(checked ? "erase-eep on" : "erase-eep off");
}

void RecordingOperator::SetProgramEepChecked(bool checked) {
  events.push_back(checked ? "program-eep on" : "program-eep off");
}

void RecordingOperator::SetProgramBmiChecked(bool checked) {
  events.push_back(checked ? "program-bmi on" : "program-bmi off");
}

void RecordingOperator::SetVoltageItem(int item) {
  events.push_back(StrPrintf("voltage %d", item));
}

void RecordingOperator::LogUnit(int unit, std::string_view text) {
  // Unit 0 shows as "C1"; the prefixed line always goes to log, while the bare text goes to
  // unitLog only for units 0..9.
  log.push_back(StrPrintf("C%d : %.*s", unit + 1, static_cast<int>(text.size()), text.data()));
  LineShown(log.back());
  if (unit >= 0 && unit < static_cast<int>(unitLog.size())) unitLog[unit].emplace_back(text);
}

void RecordingOperator::OutcomeChanged(int unit, UnitOutcome outcome) {
  if (unit >= 0 && unit < static_cast<int>(outcomes.size())) outcomes[unit] = outcome;
}

bool RecordingOperator::AskContinueSerialNumbers(std::string_view text) {
  serialQuestions.emplace_back(text);
  if (serialAnswers.empty()) return false;
  const bool answer = serialAnswers.front();
  serialAnswers.pop_front();
  return answer;
}

VerifyMismatchAnswer RecordingOperator::AskVerifyMismatch(std::string_view text) {
  verifyMismatches.emplace_back(text);
  // whileAsked runs before the answer is taken, while the box would still be open, so a test can
  // drive other units' replies or ticks in the middle of the question.
  if (whileAsked) whileAsked();
  // Once verifyAnswers is empty, every mismatch is answered Abort.
  if (verifyAnswers.empty()) return VerifyMismatchAnswer::Abort;
  const auto answer = verifyAnswers.front();
  verifyAnswers.pop_front();
  return answer;
}

void RecordingOperator::GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) {
  if (unit >= 0 && unit < static_cast<int>(gauges.size())) {
    // Only the latest state is kept, so earlier progress values are overwritten.
    gauges[unit] = Gauge{progress, maximum, colour};
  }
}

void RecordingOperator::ShowDeviceInfo(std::string_view text) {
  deviceInfo = text;
}

void RecordingOperator::ShowSerialNumber(std::string_view text) {
  serialNumbersShown.emplace_back(text);
}

void RecordingOperator::RefreshFlashRows(uint32_t firstAddr, uint32_t lastAddr) {
  events.push_back(StrPrintf("flash-rows 0x%x..0x%x", firstAddr, lastAddr));
}

}  // namespace tarvek::testing
