/*
 * Carries out the operator role for the lower layers inside the main form. Log and LogUnit stamp
 * each line with the clock's time, while LogDirect appends its text as given; every line goes into
 * the information log and is passed to LineShown. Questions and notices open Qt message boxes or
 * dialogs parented to the form, and the pressed button is mapped onto the answer enums.
 * Memory-view calls go to the view models set by UseViews and are skipped while those are null.
 * Gauge and outcome changes only store values and mark the unit dirty; DrawGauges later copies
 * each dirty unit's state onto its bar.
 */
#include "app/window/window_operator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "app/dialogs/address_dialogs.h"
#include "app/dialogs/dialog_messages.h"
#include "app/views/memory_view_models.h"
#include "core/log_line.h"

namespace {

// Builds the QString from the view's pointer and length, so the text needs no terminating null.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WindowOperator::WindowOperator(MainForm& form, const tarvek::Clock& clock)
    : form_(form), clock_(clock) {}

void WindowOperator::Log(std::string_view text) {
  AppendLine(tarvek::WindowLogLine(clock_.Now(), text));
}

void WindowOperator::LogDirect(std::string_view text) {
  AppendLine(std::string(text));
}

void WindowOperator::LogUnit(int unit, std::string_view text) {
  AppendLine(tarvek::UnitLogLine(clock_.Now(), unit, text));
}

void WindowOperator::AppendLine(const std::string& line) {
  form_.InfoMemo->AppendLine(Q(line));
  LineShown(line);
}

void WindowOperator::ShowMessage(std::string_view text) {
  QMessageBox::information(&form_, QString(), Q(text));
}

void WindowOperator::ShowError(std::string_view text) {
  QMessageBox::critical(&form_, tarvek::ApplicationTitle(), Q(text));
}

void WindowOperator::ShowPlainMessage(std::string_view text) {
  QMessageBox::information(&form_, tarvek::ApplicationTitle(), Q(text));
}

// Ok is the default button; any result other than Abort is treated as Ok.
tarvek::LineErrorAnswer WindowOperator::AskLineError(std::string_view text) {
  const auto answer = QMessageBox::warning(&form_, QString(), Q(text),
                                           QMessageBox::Ok | QMessageBox::Abort, QMessageBox::Ok);
  return answer == QMessageBox::Abort ? tarvek::LineErrorAnswer::Abort
                                      : tarvek::LineErrorAnswer::Ok;
}

uint32_t WindowOperator::AskBinOffset(uint32_t current) {
  tarvek::BinOffsetDialog dialog(&form_);
  return dialog.Ask(current);
}

// Abort is the default button; only an explicit Yes continues, and every other result aborts.
tarvek::VerifyMismatchAnswer WindowOperator::AskVerifyMismatch(std::string_view text) {
  const auto answer = QMessageBox::critical(
      &form_, QString(), Q(text), QMessageBox::Yes | QMessageBox::Abort, QMessageBox::Abort);
  return answer == QMessageBox::Yes ? tarvek::VerifyMismatchAnswer::Yes
                                    : tarvek::VerifyMismatchAnswer::Abort;
}

bool WindowOperator::AskContinueSerialNumbers(std::string_view text) {
  return QMessageBox::question(&form_, QString(), Q(text), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// The dialog edits readAddr and readLen in place; exec's result is not checked, and the caller
// reads the two references afterwards.
void WindowOperator::AskReadAddress(uint32_t& readAddr, uint16_t& readLen) {
  tarvek::ReadAddressDialog dialog(readAddr, readLen, &form_);
  dialog.exec();
}

// Indices outside the form's panel list are ignored rather than used: with three panels, panel 3
// or -1 does nothing.
void WindowOperator::SetStatusPanel(int panel, std::string_view text) {
  if (panel >= 0 && panel < static_cast<int>(form_.StatusPanels.size())) {
    form_.StatusPanels[static_cast<size_t>(panel)]->setText(Q(text));
  }
}

void WindowOperator::ChipViewsReset(bool hasEep, std::string_view chipInfoCaption) {
  if (flashView_ != nullptr) flashView_->Clear();
  if (eepView_ != nullptr) eepView_->Clear();
  form_.ShowEepControls(hasEep);
  form_.DpCpInfX->setText(Q(chipInfoCaption));
}

void WindowOperator::FillFlashView(uint32_t first, uint32_t last) {
  if (flashView_ != nullptr) flashView_->Fill(first, last);
}

// The data flash tab is brought to the front even when no EEP view model is set.
void WindowOperator::FillEepView() {
  form_.ShowDataFlashTab();
  if (eepView_ != nullptr) eepView_->Fill();
}

void WindowOperator::SetProgramEepChecked(bool checked) {
  form_.ChkBoxPrgEEP->setChecked(checked);
}

void WindowOperator::SetProgramBmiChecked(bool checked) {
  form_.CheckBoxOpt->setChecked(checked);
}

void WindowOperator::SetVoltageItem(int item) {
  form_.RadioGpVolt->SetItemIndex(item);
}

void WindowOperator::SetEraseEepChecked(bool checked) {
  form_.ChkBoxErsEEP->setChecked(checked);
}

// Units outside 0 to 9 are dropped, matching the ten-slot arrays. Only the stored state changes
// here, so many updates between two draws cost a single repaint at the next DrawGauges.
void WindowOperator::GaugeChanged(int unit, int progress, int maximum, tarvek::GaugeColour colour) {
  if (unit < 0 || unit >= 10) return;
  auto& g = gauges_[static_cast<size_t>(unit)];
  g.maximum = maximum;
  g.progress = progress;
  g.colour = colour;
  gaugeDirty_[static_cast<size_t>(unit)] = true;
}

// Sets the same dirty flag as the gauge, so the result word is redrawn together with its bar.
void WindowOperator::OutcomeChanged(int unit, tarvek::UnitOutcome outcome) {
  if (unit < 0 || unit >= 10) return;
  outcomes_[static_cast<size_t>(unit)] = outcome;
  gaugeDirty_[static_cast<size_t>(unit)] = true;
}

// Each flag is cleared before its bar is drawn, so a unit is redrawn only after a new change.
// Every colour other than Red is shown with the run colour.
void WindowOperator::DrawGauges() {
  for (size_t unit = 0; unit < gauges_.size(); ++unit) {
    if (!gaugeDirty_[unit]) continue;
    gaugeDirty_[unit] = false;
    UnitGauge* bar = form_.Gauges[unit];
    const auto& g = gauges_[unit];
    bar->setEnabled(true);
    bar->SetMaximum(g.maximum);
    bar->SetProgress(g.progress);
    bar->SetColor(g.colour == tarvek::GaugeColour::Red ? UnitGauge::FailColor()
                                                       : UnitGauge::RunColor());
    bar->SetResultWord(QString::fromUtf8(tarvek::OutcomeWord(outcomes_[unit])));
  }
}

void WindowOperator::ShowDeviceInfo(std::string_view text) {
  form_.InfoPanel->setText(Q(text));
}

void WindowOperator::ShowSerialNumber(std::string_view text) {
  form_.SNEdit1->setText(Q(text));
}

void WindowOperator::RefreshFlashRows(uint32_t firstAddr, uint32_t lastAddr) {
  if (flashView_ != nullptr) flashView_->RefreshRows(firstAddr, lastAddr);
}
