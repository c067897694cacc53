#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/operator.h"

namespace tarvek::testing {

// An operator that writes down everything shown to it and answers questions from a script.
class RecordingOperator : public Operator {
 public:
  void Log(std::string_view text) override;
  // Noted in log as any line, and in directLog.
  void LogDirect(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  // Noted in loadWarnings and, as the window does, logged.
  void WarnLoad(std::string_view text) override;
  LineErrorAnswer AskLineError(std::string_view text) override;
  uint32_t AskBinOffset(uint32_t current) override;
  void SetStatusPanel(int panel, std::string_view text) override;
  void ChipViewsReset(bool hasEep, std::string_view chipInfoCaption) override;
  void FillFlashView(uint32_t first, uint32_t last) override;
  void FillEepView() override;
  void SetEraseEepChecked(bool checked) override;
  void LogUnit(int unit, std::string_view text) override;
  VerifyMismatchAnswer AskVerifyMismatch(std::string_view text) override;
  bool AskContinueSerialNumbers(std::string_view text) override;
  void GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) override;
  void OutcomeChanged(int unit, UnitOutcome outcome) override;
  void ShowDeviceInfo(std::string_view text) override;
  void ShowSerialNumber(std::string_view text) override;
  void RefreshFlashRows(uint32_t firstAddr, uint32_t lastAddr) override;
  void SetProgramEepChecked(bool checked) override;
  void SetProgramBmiChecked(bool checked) override;
  void SetVoltageItem(int item) override;

  struct Gauge {
    int progress = 0;
    int maximum = 0;
    GaugeColour colour = GaugeColour::Blue;
    bool operator==(const Gauge&) const = default;
  };

  // Window lines and unit lines in one list, in order; a unit line reads "C<unit + 1> : text".
  // These are the lines shown, as the production log takes them.
  std::vector<std::string> log;
  // The lines given to be shown as they stand (no time in front), in order.
  std::vector<std::string> directLog;
  // The unit lines of each unit alone.
  std::array<std::vector<std::string>, 10> unitLog;
  std::vector<std::string> messages;
  std::vector<std::string> loadWarnings;
  std::vector<std::string> lineErrors;
  std::vector<std::string> statusPanels = std::vector<std::string>(3);
  std::vector<std::string> events;  // widget hooks, in call order
  std::vector<std::string> verifyMismatches;
  std::array<Gauge, 10> gauges{};          // the latest state of each unit's progress bar
  std::array<UnitOutcome, 10> outcomes{};  // the latest outcome of each unit
  std::string deviceInfo;
  // What the serial number edit was given to show, in order.
  std::vector<std::string> serialNumbersShown;

  // Answers of the questions, used in order; once used up, line errors are answered OK and the
  // offset dialog keeps the address it shows.
  std::deque<LineErrorAnswer> lineErrorAnswers;
  std::deque<uint32_t> binOffsetAnswers;
  // Verify mismatch boxes are answered Abort once these are used up.
  std::deque<VerifyMismatchAnswer> verifyAnswers;
  // The serial-number ledger's questions, and their answers in order (No once used up).
  std::vector<std::string> serialQuestions;
  std::deque<bool> serialAnswers;
  // Runs while a verify mismatch box is open, before it is answered: what a window's modal box
  // lets happen meanwhile (other units' replies, timer ticks).
  std::function<void()> whileAsked;
};

}  // namespace tarvek::testing
