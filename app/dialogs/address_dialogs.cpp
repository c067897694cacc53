/*
 * Two modal dialogs ask for a 32-bit address and share helpers for the "0x" text, the default OK
 * button and the fields-over-button layout. Each refills its controls from the values it holds
 * whenever the program shows it (FormShow). OK runs BtnOKClick and then accept, so a text that
 * does not parse reports through ShowMessage but still closes the dialog. BinOffsetDialog keeps
 * its address in a member that Ask sets before exec and returns afterwards. ReadAddressDialog
 * writes through references to the caller's address and length, which must outlive the dialog.
 */
#include "app/dialogs/address_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/widgets/number_box.h"
#include "core/typed_number.h"

namespace tarvek {

namespace {

QString AddressText(uint32_t address) {
  // Eight lower-case hex digits, zero padded, so 0x8000 shows as "0x00008000".
  return QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
}

QPushButton* OkButton(QDialog* dialog) {
  auto* button = new QPushButton(QStringLiteral("OK"), dialog);
  button->setObjectName(QStringLiteral("BtnOK"));
  // As the default button, OK is pressed by the return key in the edit box.
  button->setDefault(true);
  return button;
}

// The QVBoxLayout constructor installs itself on the dialog and takes both sub-layouts as
// children, so callers may drop the returned pointer.
QVBoxLayout* DialogLayout(QDialog* dialog, QGridLayout* fields, QPushButton* ok) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  return layout;
}

}  // namespace

std::optional<uint32_t> AddressFromText(const QString& text) {
  const auto value = ParseTypedInteger(text.toStdString());
  if (!value) return std::nullopt;
  // The cast keeps the low 32 bits, so "-16" gives 0xFFFFFFF0.
  return static_cast<uint32_t>(*value);
}

BinOffsetDialog::BinOffsetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormOfsAddr"));
  setWindowTitle(QStringLiteral("设置BIN文件偏移地址"));

  LabelOfsAddr = new QLabel(QStringLiteral("设置BIN文件偏移地址：         "), this);
  EditOfsAddr = new QLineEdit(this);
  EditOfsAddr->setObjectName(QStringLiteral("EditOfsAddr"));
  LabelOfsAddr->setBuddy(EditOfsAddr);
  BtnOK = OkButton(this);

  auto* fields = new QGridLayout;
  fields->addWidget(LabelOfsAddr, 0, 0);
  fields->addWidget(EditOfsAddr, 0, 1);
  DialogLayout(this, fields, BtnOK);

  // A test may replace this to collect the text instead of opening a box.
  ShowMessage = [this](const QString& text) { ShowErrorReport(this, text); };
  connect(BtnOK, &QPushButton::clicked, this, [this] {
    BtnOKClick();
    accept();
  });
}

// The address is stored before exec so that FormShow shows regionStart. It is returned unchanged
// after a parse error or a close by the frame.
uint32_t BinOffsetDialog::Ask(uint32_t regionStart) {
  binLoadAddr_ = regionStart;
  exec();
  return binLoadAddr_;
}

void BinOffsetDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show from the window system, such as a restore, skips the refill so that typed text
  // survives.
  if (!event->spontaneous()) FormShow();
}

void BinOffsetDialog::FormShow() {
  EditOfsAddr->setText(AddressText(binLoadAddr_));
}

void BinOffsetDialog::BtnOKClick() {
  const QString text = EditOfsAddr->text();
  if (const auto address = AddressFromText(text)) {
    binLoadAddr_ = *address;
  } else {
    // binLoadAddr_ is left as it was, so Ask returns the region start.
    ShowMessage(QString::fromStdString(NotAnIntegerText(text.toStdString())));
  }
}

ReadAddressDialog::ReadAddressDialog(uint32_t& readAddr, uint16_t& readLen, QWidget* parent)
    : QDialog(parent), readAddr_(readAddr), readLen_(readLen) {
  setObjectName(QStringLiteral("SetAddressForm"));
  setWindowTitle(QStringLiteral("Specify Read Address"));

  LabelAddr = new QLabel(QStringLiteral("设置需要读取的首地址：  "), this);
  EditAddr = new QLineEdit(this);
  EditAddr->setObjectName(QStringLiteral("EditAddr"));
  LabelAddr->setBuddy(EditAddr);
  LabelRD = new QLabel(QStringLiteral("设置需要读取的数据长度：  "), this);
  SpinEditRD = new NumberBox(this);
  SpinEditRD->setObjectName(QStringLiteral("SpinEditRD"));
  SpinEditRD->setRange(kMinLength, kMaxLength);
  SpinEditRD->setSingleStep(16);
  // Four characters hold the largest count, 1024.
  SpinEditRD->setMaxLength(4);
  LabelRD->setBuddy(SpinEditRD);
  BtnOK = OkButton(this);

  auto* fields = new QGridLayout;
  fields->addWidget(LabelAddr, 0, 0);
  fields->addWidget(EditAddr, 0, 1);
  fields->addWidget(LabelRD, 1, 0);
  fields->addWidget(SpinEditRD, 1, 1);
  DialogLayout(this, fields, BtnOK);

  ShowMessage = [this](const QString& text) { ShowErrorReport(this, text); };
  connect(BtnOK, &QPushButton::clicked, this, [this] {
    BtnOKClick();
    accept();
  });
}

void ReadAddressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void ReadAddressDialog::FormShow() {
  EditAddr->setText(AddressText(readAddr_));
  SpinEditRD->setRange(kMinLength, kMaxLength);
  SpinEditRD->setValue(readLen_);
}

void ReadAddressDialog::BtnOKClick() {
  const QString text = EditAddr->text();
  const auto address = AddressFromText(text);
  if (!address) {
    ShowMessage(QString::fromStdString(NotAnIntegerText(text.toStdString())));
    return;
  }
  // The address is rounded down to a multiple of 16: 0x1237 is stored as 0x1230. The early return
  // above leaves both the address and the length untouched.
  readAddr_ = *address & ~uint32_t{0x0F};
  // A click on OK takes the focus from the length box, which then keeps its range; OK reached by
  // the return key does not, so the range is applied here too: the count sent to the unit is
  // always one the box allows.
  readLen_ = static_cast<uint16_t>(
      std::clamp<qint64>(SpinEditRD->value(), SpinEditRD->minimum(), SpinEditRD->maximum()));
}

}  // namespace tarvek
