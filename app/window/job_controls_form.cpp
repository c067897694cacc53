/*
 * Copies the main form's job controls into a JobControls value: radio indexes, check box states,
 * number box values and the plain texts of the serial-number and address edits.
 */
#include "app/window/job_controls_form.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// A number box holds a qint64 and is not clamped here, so each timing field takes the value as
// typed, narrowed to int.
int Value(const NumberBox* box) {
  return static_cast<int>(box->value());
}

}  // namespace

tarvek::JobControls ReadJobControls(const MainForm& f) {
  tarvek::JobControls c;
  // Only the second speed item selects the slow clock; no choice (-1) reads as the fast one.
  c.slowSwclk = f.RadioGrpSpdF->ItemIndex() == 1;
  c.runAndShut = f.ChkBoxRunSHT->isChecked();
  // A group with no item chosen (-1) reads as item 0.
  c.voltageItem = static_cast<uint8_t>(std::max(f.RadioGpVolt->ItemIndex(), 0));
  c.errorIfNotBlank = f.ChkBoxBlkEr->isChecked();
  c.resetItem = static_cast<uint8_t>(std::max(f.RadioGrpRST->ItemIndex(), 0));
  c.startChipAfter = f.CheckBoxRun->isChecked();
  c.powerOffAfter = f.ChkBoxVDD->isChecked();
  c.programBmi = f.CheckBoxOpt->isChecked();
  c.programEep = f.ChkBoxPrgEEP->isChecked();
  c.eraseEep = f.ChkBoxErsEEP->isChecked();
  c.autoDetect = f.ChkBoxAuto->isChecked();
  c.countLimit = f.CheckBoxCtrl->isChecked();
  c.serialNumbers = f.CheckBoxSN->isChecked();
  c.bigEndianSerial = f.SNOrderChk->isChecked();
  c.onlineSerial = f.ChkBoxPCSN->isChecked();
  c.decimalSerial = f.ChkBoxSNDP->isChecked();
  c.powerUpMs = Value(f.SpinEditVddTim);
  c.powerDownMs = Value(f.SpinEditPWDTim);
  c.chipInMs = Value(f.SpinEditIn);
  c.chipOutMs = Value(f.SpinEditOut);
  c.runTimeMs = Value(f.SpinEditRTM);
  c.maxProgCount = static_cast<uint32_t>(f.SpinEditNum->value());
  // The serial-number step, value and address edits are passed on as text, without parsing.
  c.snStepText = f.GainEdit->text().toStdString();
  c.snValueText = f.SNEdit1->text().toStdString();
  c.snAddrText = f.AddrEdit->text().toStdString();
  c.devAddrText = f.EditDevAdr->text().toStdString();
  return c;
}
