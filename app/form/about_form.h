#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: product title, version and an OK button.
class AboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit AboutForm(QWidget* parent = nullptr);

  QLabel* ProductName;
  QLabel* Version;
  QPushButton* OKButton;
};
