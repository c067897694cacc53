/*
 * Builds a fixed about box: a bold 12-point product title over a version label, with a default OK
 * button that accepts the dialog.
 */
#include "app/form/about_form.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutForm::AboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAboutForm"));
  setWindowTitle(QStringLiteral("TarvekIFN Flash MCU Programmer"));
  // The children inherit this font; the title copies it and only changes size and weight.
  setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));

  ProductName = new QLabel(QStringLiteral("TarvekIFN Flash MCU Programmer"), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont title = ProductName->font();
  title.setPointSize(12);
  title.setBold(true);
  ProductName->setFont(title);
  Version = new QLabel(QStringLiteral("Version V1.1"), this);
  Version->setObjectName(QStringLiteral("Version"));
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 14);
  layout->setSpacing(10);
  layout->addWidget(ProductName, 0, Qt::AlignHCenter);
  layout->addWidget(Version, 0, Qt::AlignHCenter);
  layout->addSpacing(8);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  // The dialog takes its layout's size hint as a fixed size, so it cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
