#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/operator.h"

namespace tarvek::testing {

// An operator that writes down everything shown to it and answers questions from a script.
class RecordingOperator : public Operator {
 public:
  void Log(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  LineErrorAnswer AskLineError(std::string_view text) override;
  uint32_t AskBinOffset(uint32_t current) override;
  void SetStatusPanel(int panel, std::string_view text) override;
  void ChipViewsReset(bool hasEep, std::string_view chipInfoCaption) override;
  void FillFlashView(uint32_t first, uint32_t last) override;
  void FillEepView() override;
  void SetEraseEepChecked(bool checked) override;

  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::vector<std::string> lineErrors;
  std::vector<std::string> statusPanels = std::vector<std::string>(3);
  std::vector<std::string> events;  // widget hooks, in call order

  // Answers of the questions, used in order; once used up, line errors are answered OK and the
  // offset dialog keeps the address it shows.
  std::deque<LineErrorAnswer> lineErrorAnswers;
  std::deque<uint32_t> binOffsetAnswers;
};

}  // namespace tarvek::testing
