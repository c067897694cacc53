#pragma once

#include <QDialog>

#include "station/bmi_setting.h"

class NumberBox;
class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace tarvek {

// The BMI dialog (TFormSetBMI, "Boot Mode Index Setup"): the start-up mode, debug port type, its
// pins and the bootstrap loader time-out of the BMI in ChipOptionData. OK writes them back into
// the lent images and descriptor (see WriteBmiFields); Cancel and the window frame change nothing.
// The station then logs the BMI and decides whether it is programmed (Station::BmiSettingClosed).
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class BmiDialog : public QDialog {
  Q_OBJECT

 public:
  BmiDialog(ChipDescriptor& chip, MemoryImages& mem, QWidget* parent = nullptr);

  // Runs when the dialog is shown: the controls from bytes 0 and 1 of ChipOptionData.
  void FormShow();
  // The fields the controls hold now.
  BmiFields Fields() const;
  // Writes the controls into the BMI; does not close the dialog (the OK button does).
  void BtnOKClick();

  QLabel* LabelHWCF;
  QComboBox* ComBoxHWCF;
  QLabel* LabelDAPT;
  QComboBox* ComBoxDAPT;
  QLabel* LabelDAPIS;
  QComboBox* ComBoxDAPIS;
  QLabel* LabelBSLTO;
  NumberBox* SpinEditBSLTO;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ChipDescriptor& chip_;
  MemoryImages& mem_;
};

}  // namespace tarvek
