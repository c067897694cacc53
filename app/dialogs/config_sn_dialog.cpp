/*
 * A dialog collects a data block to write: a region, a start address text, a format and the data
 * text, all handed to the Write callback. SetRegionStarts must be called before each show, because
 * every program show resets the region to main flash and the address to its start. The format is
 * set only on the first show, and the data text is never reset, so both persist while the dialog
 * is kept. OK refuses empty data; otherwise it calls Write if one is set and closes.
 */
#include "app/dialogs/config_sn_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValidator>

#include "app/widgets/radio_group_box.h"

namespace tarvek {

namespace {

// "0x" plus eight digits, exactly the length AddressText produces.
constexpr int kAddressLength = 10;
constexpr int kDataLength = 255;

QString AddressText(uint32_t address) {
  return QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
}

// The data box takes everything typed, in upper case.
class UpperCase : public QValidator {
 public:
  using QValidator::QValidator;
  // The text is upper-cased in place and never refused, including pasted text: "ab 0f" becomes "AB
  // 0F".
  State validate(QString& input, int& /*pos*/) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

}  // namespace

ConfigSnDialog::ConfigSnDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfigSNForm"));
  setWindowTitle(QStringLiteral("Config S/N Constant"));

  LabelAdrS = new QLabel(QStringLiteral("数据存储首地址：   "), this);
  LabelAdrS->setObjectName(QStringLiteral("LabelAdrS"));
  AddrEditSN = new QLineEdit(this);
  AddrEditSN->setObjectName(QStringLiteral("AddrEditSN"));
  AddrEditSN->setMaxLength(kAddressLength);
  LabelAdrS->setBuddy(AddrEditSN);

  RadioGrpSN = new RadioGroupBox(QStringLiteral(" SN地址区域 "), this);
  RadioGrpSN->setObjectName(QStringLiteral("RadioGrpSN"));
  RadioGrpSN->SetItems({QStringLiteral("主数据地址区"), QStringLiteral("EEP数据地址区")}, 2);
  RadioGroupFM = new RadioGroupBox(QStringLiteral("数据格式"), this);
  RadioGroupFM->setObjectName(QStringLiteral("RadioGroupFM"));
  RadioGroupFM->SetItems({QStringLiteral("字符串数据"), QStringLiteral("16进制数据")}, 2);

  LabelCntDT = new QLabel(QStringLiteral("数据内容(16进制格式以空格分隔）：   "), this);
  LabelCntDT->setObjectName(QStringLiteral("LabelCntDT"));
  EditDataSN = new QLineEdit(this);
  EditDataSN->setObjectName(QStringLiteral("EditDataSN"));
  EditDataSN->setMaxLength(kDataLength);
  // Parented to the edit box, the validator is deleted along with it.
  EditDataSN->setValidator(new UpperCase(EditDataSN));
  LabelCntDT->setBuddy(EditDataSN);

  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

  auto* fields = new QGridLayout;
  fields->addWidget(LabelAdrS, 0, 0);
  fields->addWidget(AddrEditSN, 0, 1);
  fields->addWidget(RadioGrpSN, 1, 0, 1, 2);
  fields->addWidget(RadioGroupFM, 2, 0, 1, 2);
  fields->addWidget(LabelCntDT, 3, 0, 1, 2);
  fields->addWidget(EditDataSN, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  // The dialog takes the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  ShowMessage = [this](const QString& text) { ShowInformationBox(this, text); };
  // RadioGrpSNClick takes the clicked button's id as the region item.
  connect(RadioGrpSN->Group(), &QButtonGroup::idClicked, this, &ConfigSnDialog::RadioGrpSNClick);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] {
    if (BitBtnOKClick()) accept();
  });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ConfigSnDialog::SetRegionStarts(uint32_t mainStart, uint32_t eepStart) {
  mainStart_ = mainStart;
  eepStart_ = eepStart;
}

void ConfigSnDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    FormShow();
    // Centred on the window that opened it.
    if (parentWidget() != nullptr) {
      // Moving the dialog's centre onto the opening window's centre is done only on program shows,
      // after FormShow.
      move(parentWidget()->window()->geometry().center() - rect().center());
    }
  }
}

void ConfigSnDialog::FormShow() {
  RadioGrpSN->SetItemIndex(kMainRegion);
  AddrEditSN->setText(AddressText(mainStart_));
  // shownBefore_ makes the format reset a one-time step; later shows keep the operator's format.
  if (!shownBefore_) RadioGroupFM->SetItemIndex(kTextFormat);
  shownBefore_ = true;
}

void ConfigSnDialog::RadioGrpSNClick(int item) {
  // Any item other than kEepRegion shows the main start, and clicking a region replaces whatever
  // address was typed.
  AddrEditSN->setText(AddressText(item == kEepRegion ? eepStart_ : mainStart_));
}

bool ConfigSnDialog::BitBtnOKClick() {
  // Only emptiness is checked here; the address text and the hex layout of the data pass unchecked
  // to Write.
  if (EditDataSN->text().isEmpty()) {
    ShowMessage(QStringLiteral("请输入有效的序列号数据!"));
    EditDataSN->setFocus();
    return false;
  }
  // With no Write set, OK still returns true and closes without writing anything.
  if (Write) {
    Write(RadioGrpSN->ItemIndex(), AddrEditSN->text(), RadioGroupFM->ItemIndex(),
          EditDataSN->text());
  }
  return true;
}

}  // namespace tarvek
