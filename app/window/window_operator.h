#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/form/main_form.h"
#include "core/clock.h"
#include "core/operator.h"
#include "link/operation_state.h"

namespace tarvek {
class FlashViewModel;
class EepViewModel;
}  // namespace tarvek

// The operator the lower layers talk to, drawn in the main window: log lines in the information
// log with the time of `clock`, boxes and questions as Qt message boxes and dialogs, the status
// bar, the memory views and the unit status line. Progress bars are only noted here and drawn by
// DrawGauges from the window's timer: a unit may move its bar on every reply.
class WindowOperator : public tarvek::Operator {
 public:
  WindowOperator(MainForm& form, const tarvek::Clock& clock);
  // The memory views' models, which read the images the station owns.
  void UseViews(tarvek::FlashViewModel* flashView, tarvek::EepViewModel* eepView) {
    flashView_ = flashView;
    eepView_ = eepView;
  }
  void Log(std::string_view text) override;
  void LogDirect(std::string_view text) override;
  void LogUnit(int unit, std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  void ShowError(std::string_view text) override;
  tarvek::LineErrorAnswer AskLineError(std::string_view text) override;
  uint32_t AskBinOffset(uint32_t current) override;
  tarvek::VerifyMismatchAnswer AskVerifyMismatch(std::string_view text) override;
  void AskReadAddress(uint32_t& readAddr, uint16_t& readLen) override;
  void SetStatusPanel(int panel, std::string_view text) override;
  void ChipViewsReset(bool hasEep, std::string_view chipInfoCaption) override;
  void FillFlashView(uint32_t first, uint32_t last) override;
  void FillEepView() override;
  void SetEraseEepChecked(bool checked) override;
  void GaugeChanged(int unit, int progress, int maximum, tarvek::GaugeColour colour) override;
  void OutcomeChanged(int unit, tarvek::UnitOutcome outcome) override;
  // Yes and No, No by default: handing out numbers again must be a decision.
  bool AskContinueSerialNumbers(std::string_view text) override;
  void ShowDeviceInfo(std::string_view text) override;
  void ShowSerialNumber(std::string_view text) override;
  void RefreshFlashRows(uint32_t firstAddr, uint32_t lastAddr) override;
  void SetProgramEepChecked(bool checked) override;
  void SetProgramBmiChecked(bool checked) override;
  void SetVoltageItem(int item) override;

  // Puts the bars' latest state on screen.
  void DrawGauges();
  // A plain message box titled with the application's name.
  void ShowPlainMessage(std::string_view text);

 private:
  void AppendLine(const std::string& line);

  MainForm& form_;
  const tarvek::Clock& clock_;
  tarvek::FlashViewModel* flashView_ = nullptr;
  tarvek::EepViewModel* eepView_ = nullptr;
  std::array<tarvek::UnitGauge, 10> gauges_{};
  std::array<tarvek::UnitOutcome, 10> outcomes_{};
  std::array<bool, 10> gaugeDirty_{};
};
