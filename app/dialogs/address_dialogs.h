#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "app/dialogs/dialog_messages.h"

class NumberBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace tarvek {

// The integer in an address box: decimal, or hexadecimal after "0x", "x" or "$", optionally
// signed; a negative value keeps its 32-bit pattern, as an integer stored in an address does.
// Nothing for a text that is no integer.
std::optional<uint32_t> AddressFromText(const QString& text);

// The BIN offset dialog (TFormOfsAddr, "设置BIN文件偏移地址"): the address a binary file is loaded
// at. Created once with the window and kept. OK takes the integer in EditOfsAddr; a text that is
// no integer shows the conversion error and keeps the address it was shown with (the region's
// start), and the dialog closes as after OK. Closing by the window frame keeps it too.
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class BinOffsetDialog : public QDialog {
  Q_OBJECT

 public:
  explicit BinOffsetDialog(QWidget* parent = nullptr);

  // Shows the dialog modally with `regionStart` (FlashStartAddr or EepStartAddr) and returns the
  // address to load the file at: the window's answer to the loader's question.
  uint32_t Ask(uint32_t regionStart);

  void SetBinLoadAddr(uint32_t address) { binLoadAddr_ = address; }
  uint32_t BinLoadAddr() const { return binLoadAddr_; }

  // Runs when the dialog is shown: EditOfsAddr shows the address as "0x%0.8x".
  void FormShow();
  // Takes the address from EditOfsAddr; does not close the dialog (the OK button does).
  void BtnOKClick();

  QLabel* LabelOfsAddr;
  QLineEdit* EditOfsAddr;
  QPushButton* BtnOK;

  // Shows the conversion error; the application's error report unless a test replaces it.
  MessageFn ShowMessage;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t binLoadAddr_ = 0;
};

// The read-address dialog (TSetAddressForm, "Specify Read Address") of Read Specific Address: the
// start address and the byte count, in the window's lent ReadAddr and ReadLen. OK stores the
// address rounded down to a multiple of 16 and the count; a start address that is no integer
// shows the conversion error, keeps both values and closes as after OK. Closing by the window
// frame keeps both.
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class ReadAddressDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMinLength = 16;
  static constexpr int kMaxLength = 1024;

  ReadAddressDialog(uint32_t& readAddr, uint16_t& readLen, QWidget* parent = nullptr);

  // Runs when the dialog is shown: EditAddr shows ReadAddr as "0x%0.8x", SpinEditRD shows
  // ReadLen within 16 to 1024.
  void FormShow();
  // Stores the address and the count; does not close the dialog (the OK button does).
  void BtnOKClick();

  QLabel* LabelAddr;
  QLineEdit* EditAddr;
  QLabel* LabelRD;
  NumberBox* SpinEditRD;
  QPushButton* BtnOK;

  // Shows the conversion error; the application's error report unless a test replaces it.
  MessageFn ShowMessage;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t& readAddr_;
  uint16_t& readLen_;
};

}  // namespace tarvek
