#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

#include "app/dialogs/dialog_messages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class RadioGroupBox;

namespace tarvek {

// The fixed serial-number data dialog (TConfigSNForm, "Config S/N Constant"): a block of data
// written from a chosen address of the main flash or the data flash. Created once with the window
// and kept, so the data format and the data text stay as the operator left them; each showing
// starts again on the main-flash region and its start address.
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class ConfigSnDialog : public QDialog {
  Q_OBJECT

 public:
  // Region items of RadioGrpSN and format items of RadioGroupFM.
  static constexpr int kMainRegion = 0;
  static constexpr int kEepRegion = 1;
  static constexpr int kTextFormat = 0;
  static constexpr int kHexFormat = 1;

  // What OK hands over when there is data: the region item, the address text, the format item
  // and the data text.
  using WriteFn = std::function<void(int region, const QString& addressText, int format,
                                     const QString& dataText)>;

  explicit ConfigSnDialog(QWidget* parent = nullptr);

  // The regions' start addresses (FlashStartAddr, EepStartAddr), given before each showing.
  void SetRegionStarts(uint32_t mainStart, uint32_t eepStart);

  // Runs when the dialog is shown: the main-flash region and its start address; the text format
  // the first time only.
  void FormShow();
  // The operator chose a region: AddrEditSN shows its start address.
  void RadioGrpSNClick(int item);
  // OK: with no data text a message, the focus on the data and the dialog stays (false);
  // otherwise the data goes to Write (true) and the dialog may close.
  bool BitBtnOKClick();

  QLabel* LabelAdrS;
  QLineEdit* AddrEditSN;
  RadioGroupBox* RadioGrpSN;
  RadioGroupBox* RadioGroupFM;
  QLabel* LabelCntDT;
  QLineEdit* EditDataSN;
  QPushButton* BitBtnOK;
  QPushButton* BitBtnCancel;

  // Shows the empty-data message; an information box unless a test replaces it.
  MessageFn ShowMessage;
  WriteFn Write;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t mainStart_ = 0;
  uint32_t eepStart_ = 0;
  bool shownBefore_ = false;
};

}  // namespace tarvek
