/*
 * A dialog edits the boot mode index fields: start-up mode, debug port type, port pins and loader
 * time-out. Each program show loads the controls from the lent images through ReadBmiFields. OK
 * reads the controls back through Fields, writes them into the lent descriptor and images through
 * WriteBmiFields, and then accepts. Cancel rejects with no write. The dialog holds references, so
 * the descriptor and images must outlive it.
 */
#include "app/dialogs/bmi_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/widgets/number_box.h"

namespace tarvek {

BmiDialog::BmiDialog(ChipDescriptor& chip, MemoryImages& mem, QWidget* parent)
    : QDialog(parent), chip_(chip), mem_(mem) {
  setObjectName(QStringLiteral("FormSetBMI"));
  setWindowTitle(QStringLiteral("Boot Mode Index Setup"));

  LabelHWCF = new QLabel(QStringLiteral("Start up Mode Selection:"), this);
  ComBoxHWCF = new QComboBox(this);
  ComBoxHWCF->setObjectName(QStringLiteral("ComBoxHWCF"));
  // An item's position, not its bit text, is the value FormShow and Fields exchange, so reordering
  // these nine items changes which mode is read and written.
  ComBoxHWCF->addItems({
      QStringLiteral("000000 : ASC Bootstrap Loader mode (ASC_BSL)"),
      QStringLiteral("000001 : User productive Mode (UPM)"),
      QStringLiteral("000011 : User mode with debug enabled (UMD)"),
      QStringLiteral("000111 : User mode with debug enabled and HAR (UMHAR)"),
      QStringLiteral("001000 : SSC Bootstrap Loader mode (SSC_BSL)"),
      QStringLiteral("010000 : ASC BSL mode with time-out (ASC_BSLTO)"),
      QStringLiteral("011000 : SSC BSL mode with time-out (SSC_BSLTO)"),
      QStringLiteral("101010 : Secure Bootstrap Loader mode (SBSL) 1)"),
      QStringLiteral("Else   :   Not defined"),
  });
  LabelDAPT = new QLabel(QStringLiteral("DAP Type Selection:"), this);
  ComBoxDAPT = new QComboBox(this);
  ComBoxDAPT->setObjectName(QStringLiteral("ComBoxDAPT"));
  ComBoxDAPT->addItems({
      QStringLiteral("0 :  SWD(Serial wire debug) interface is selected"),
      QStringLiteral("1 :  SPD(Single pin debug) interface is selected"),
  });
  LabelDAPIS = new QLabel(QStringLiteral("SWD/SPD Input/Output Selection: "), this);
  ComBoxDAPIS = new QComboBox(this);
  ComBoxDAPIS->setObjectName(QStringLiteral("ComBoxDAPIS"));
  // The reserved codes stay as items so that indices 2 and 3 still have an entry to show.
  ComBoxDAPIS->addItems({
      QStringLiteral("00 :  SWD/SPD_0 pin is selected"),
      QStringLiteral("01 :  SWD/SPD_1 pin is selected"),
      QStringLiteral("10 :  Reserved"),
      QStringLiteral("11 :  Reserved"),
  });
  LabelBSLTO = new QLabel(QStringLiteral("ASC BSL Time Out Value:    "), this);
  SpinEditBSLTO = new NumberBox(this);
  SpinEditBSLTO->setObjectName(QStringLiteral("SpinEditBSLTO"));
  // The value 15 only matters before the first FormShow, which overwrites it with TimeOut on every
  // program show.
  SpinEditBSLTO->setRange(0, 15);
  SpinEditBSLTO->setValue(15);
  SpinEditBSLTO->setMinimumWidth(60);
  BtnOK = new QPushButton(QStringLiteral("OK"), this);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnOK->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

  auto* fields = new QGridLayout;
  fields->addWidget(LabelHWCF, 0, 0);
  fields->addWidget(ComBoxHWCF, 0, 1);
  fields->addWidget(LabelDAPT, 1, 0);
  fields->addWidget(ComBoxDAPT, 1, 1);
  fields->addWidget(LabelDAPIS, 2, 0);
  fields->addWidget(ComBoxDAPIS, 2, 1);
  fields->addWidget(LabelBSLTO, 3, 0);
  // With column 1 stretched, left alignment keeps the spin box at its own width while the combo
  // boxes take the extra room.
  fields->addWidget(SpinEditBSLTO, 3, 1, Qt::AlignLeft);
  fields->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(BtnOK, &QPushButton::clicked, this, [this] {
    BtnOKClick();
    // OK always writes, even when nothing was changed.
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BmiDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show from the window system does not reload, so unsaved selections are kept.
  if (!event->spontaneous()) FormShow();
}

void BmiDialog::FormShow() {
  const BmiFields fields = ReadBmiFields(mem_);
  ComBoxHWCF->setCurrentIndex(fields.StartupItem);
  ComBoxDAPT->setCurrentIndex(fields.DapType);
  ComBoxDAPIS->setCurrentIndex(fields.DapPins);
  SpinEditBSLTO->setValue(fields.TimeOut);
}

// Each value is read from the controls at the moment of the call: combo positions and the spin
// box's current value.
BmiFields BmiDialog::Fields() const {
  return BmiFields{.StartupItem = ComBoxHWCF->currentIndex(),
                   .DapType = ComBoxDAPT->currentIndex(),
                   .DapPins = ComBoxDAPIS->currentIndex(),
                   .TimeOut = SpinEditBSLTO->value()};
}

void BmiDialog::BtnOKClick() {
  // WriteBmiFields receives the controls' state at click time. Closing happens in the button's
  // lambda, after this write.
  WriteBmiFields(chip_, mem_, Fields());
}

}  // namespace tarvek
