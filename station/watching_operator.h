#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/operator.h"

namespace tarvek {

// The front end's operator as the lower layers see it through the station: every call passes on
// unchanged, and while a load runs, every box, bad-line question and load warning it raises is
// counted, so that a job whose files did not load cleanly can be told apart from one that did.
// It also keeps what the device panel shows, for the count a search adds to it when it ends, and
// lets the station decide, once the data-flash view is filled, whether that data is programmed.
class WatchingOperator : public Operator {
 public:
  explicit WatchingOperator(Operator& face) : face_(face) {}

  // The last text the lower layers gave the device panel, and how many they gave so far.
  const std::string& DeviceInfo() const { return deviceInfo_; }
  int DeviceInfoShown() const { return deviceInfoShown_; }

  // Told of every unit line and outcome before the front end (the station's records follow them).
  std::function<void(int unit, std::string_view text)> onUnitLine;
  std::function<void(int unit, UnitOutcome outcome)> onOutcome;
  // Called after every fill of the data-flash view, wherever the lower layers fill it.
  void OnEepViewFilled(std::function<void()> call) { eepViewFilled_ = std::move(call); }

  void BeginLoad() { watching_ = true; }
  void EndLoad() { watching_ = false; }
  void ForgetLoadProblems() { loadProblems_ = 0; }
  int LoadProblems() const { return loadProblems_; }

  void Log(std::string_view text) override { face_.Log(text); }
  void LogDirect(std::string_view text) override { face_.LogDirect(text); }
  void ShowMessage(std::string_view text) override {
    Count();
    face_.ShowMessage(text);
  }
  void ShowError(std::string_view text) override {
    Count();
    face_.ShowError(text);
  }
  LineErrorAnswer AskLineError(std::string_view text) override {
    Count();
    return face_.AskLineError(text);
  }
  uint32_t AskBinOffset(uint32_t current) override { return face_.AskBinOffset(current); }
  void WarnLoad(std::string_view text) override {
    Count();
    face_.WarnLoad(text);
  }
  void LogUnit(int unit, std::string_view text) override {
    if (onUnitLine) onUnitLine(unit, text);
    face_.LogUnit(unit, text);
  }
  VerifyMismatchAnswer AskVerifyMismatch(std::string_view text) override {
    return face_.AskVerifyMismatch(text);
  }
  bool AskContinueSerialNumbers(std::string_view text) override {
    return face_.AskContinueSerialNumbers(text);
  }
  void SetStatusPanel(int panel, std::string_view text) override {
    face_.SetStatusPanel(panel, text);
  }
  void ChipViewsReset(bool hasEep, std::string_view caption) override {
    face_.ChipViewsReset(hasEep, caption);
  }
  void FillFlashView(uint32_t first, uint32_t last) override { face_.FillFlashView(first, last); }
  void FillEepView() override {
    face_.FillEepView();
    if (eepViewFilled_) eepViewFilled_();
  }
  void SetEraseEepChecked(bool checked) override { face_.SetEraseEepChecked(checked); }
  void GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) override {
    face_.GaugeChanged(unit, progress, maximum, colour);
  }
  void OutcomeChanged(int unit, UnitOutcome outcome) override {
    if (onOutcome) onOutcome(unit, outcome);
    face_.OutcomeChanged(unit, outcome);
  }
  void AskReadAddress(uint32_t& readAddr, uint16_t& readLen) override {
    face_.AskReadAddress(readAddr, readLen);
  }
  void ShowDeviceInfo(std::string_view text) override {
    deviceInfo_ = text;
    ++deviceInfoShown_;
    face_.ShowDeviceInfo(text);
  }
  void ShowSerialNumber(std::string_view text) override { face_.ShowSerialNumber(text); }
  void RefreshFlashRows(uint32_t firstAddr, uint32_t lastAddr) override {
    face_.RefreshFlashRows(firstAddr, lastAddr);
  }
  void SetProgramEepChecked(bool checked) override { face_.SetProgramEepChecked(checked); }
  void SetProgramBmiChecked(bool checked) override { face_.SetProgramBmiChecked(checked); }
  void SetVoltageItem(int item) override { face_.SetVoltageItem(item); }

 private:
  void Count() {
    if (watching_) ++loadProblems_;
  }

  Operator& face_;
  bool watching_ = false;
  int loadProblems_ = 0;
  std::string deviceInfo_;
  int deviceInfoShown_ = 0;
  std::function<void()> eepViewFilled_;
};

}  // namespace tarvek
