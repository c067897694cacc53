#include "app/window/job_controls_form.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

int Value(const NumberBox* box) {
  return static_cast<int>(box->value());
}

}  // namespace

tarvek::JobControls ReadJobControls(const MainForm& f) {
  tarvek::JobControls c;
  c.slowSwclk = f.RadioGrpSpdF->ItemIndex() == 1;
  c.runAndShut = f.ChkBoxRunSHT->isChecked();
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
  c.pcSerialNumbers = f.ChkBoxPCSN->isChecked();
  c.decimalSerial = f.ChkBoxSNDP->isChecked();
  c.powerUpMs = Value(f.SpinEditVddTim);
  c.powerDownMs = Value(f.SpinEditPWDTim);
  c.chipInMs = Value(f.SpinEditIn);
  c.chipOutMs = Value(f.SpinEditOut);
  c.runTimeMs = Value(f.SpinEditRTM);
  c.maxProgCount = static_cast<uint32_t>(f.SpinEditNum->value());
  c.snStepText = f.GainEdit->text().toStdString();
  c.snValueText = f.SNEdit1->text().toStdString();
  c.snAddrText = f.AddrEdit->text().toStdString();
  c.devAddrText = f.EditDevAdr->text().toStdString();
  return c;
}

void WriteJobControls(MainForm& f, const tarvek::JobControls& c) {
  f.RadioGrpSpdF->SetItemIndex(c.slowSwclk ? 1 : 0);
  f.ChkBoxRunSHT->setChecked(c.runAndShut);
  f.RadioGpVolt->SetItemIndex(c.voltageItem);
  f.ChkBoxBlkEr->setChecked(c.errorIfNotBlank);
  f.RadioGrpRST->SetItemIndex(c.resetItem);
  f.CheckBoxRun->setChecked(c.startChipAfter);
  f.ChkBoxVDD->setChecked(c.powerOffAfter);
  f.CheckBoxOpt->setChecked(c.programBmi);
  f.ChkBoxPrgEEP->setChecked(c.programEep);
  f.ChkBoxErsEEP->setChecked(c.eraseEep);
  f.ChkBoxAuto->setChecked(c.autoDetect);
  f.CheckBoxCtrl->setChecked(c.countLimit);
  f.CheckBoxSN->setChecked(c.serialNumbers);
  f.SNOrderChk->setChecked(c.bigEndianSerial);
  f.ChkBoxPCSN->setChecked(c.pcSerialNumbers);
  f.ChkBoxSNDP->setChecked(c.decimalSerial);
  f.SpinEditVddTim->setValue(c.powerUpMs);
  f.SpinEditPWDTim->setValue(c.powerDownMs);
  f.SpinEditIn->setValue(c.chipInMs);
  f.SpinEditOut->setValue(c.chipOutMs);
  f.SpinEditRTM->setValue(c.runTimeMs);
  f.SpinEditNum->setValue(c.maxProgCount);
  // The texts after the boxes: a box that rewrites the number in its own form when it is ticked
  // must not have the last word over the job's text.
  f.GainEdit->setText(QString::fromStdString(c.snStepText));
  f.SNEdit1->setText(QString::fromStdString(c.snValueText));
  f.AddrEdit->setText(QString::fromStdString(c.snAddrText));
  f.EditDevAdr->setText(QString::fromStdString(c.devAddrText));
}
