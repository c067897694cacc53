#pragma once

#include <QDialog>

#include "app/dialogs/dialog_messages.h"
#include "core/chip_descriptor.h"
#include "core/memory_images.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShowEvent;

namespace tarvek {

// The chip selection dialog (TCpSelFormINFN): a series list, the part numbers of the chosen
// series and an edit box with the part to select, which the operator may also type into.
//
// OK selects the chip named in the edit box into the lent descriptor and images and closes the
// dialog; a double-click on a part number selects it and leaves the dialog open; Cancel changes
// nothing. A name that cannot give a flash size is refused with a message, the previous chip
// stays in force and the dialog stays open. Afterwards the window sets MCUNameEdit to ChipName.
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class ChipSelectDialog : public QDialog {
  Q_OBJECT

 public:
  ChipSelectDialog(ChipDescriptor& chip, MemoryImages& mem, QWidget* parent = nullptr);

  // Runs when the dialog is shown: the four series, series 0 and its first part selected.
  void FormShow();
  // The selected series' part numbers, the first selected and copied into EditSelChip.
  void ListBoxSeriesClick();
  // The selected part number into EditSelChip.
  void ListBoxChipsClick();
  // Selects the chip named in EditSelChip; false (after the message) when the name is refused.
  // Does not close the dialog: the OK button does that after a selection.
  bool BitBtnOKClick();

  QLabel* LabelSeries;
  QListWidget* ListBoxSeries;
  QLabel* LabelChips;
  QListWidget* ListBoxChips;
  QLabel* LabelSelChip;
  QLineEdit* EditSelChip;
  QPushButton* BitBtnOK;
  QPushButton* BitBtnCancel;

  // Shows a refused name's reason; an information box unless a test replaces it.
  MessageFn ShowMessage;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ChipDescriptor& chip_;
  MemoryImages& mem_;
};

}  // namespace tarvek
