/*
 * Message boxes and the application name all take their title from ApplicationTitle, so changing
 * that one string retitles both.
 */
#include "app/dialogs/dialog_messages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tarvek {

QString ApplicationTitle() {
  return QStringLiteral("TarvekIFN Flash MCU Programmer");
}

void NameApplication() {
  QCoreApplication::setApplicationName(ApplicationTitle());
}

void ShowInformationBox(QWidget* parent, const QString& text) {
  // This is modal and returns only after the operator closes the box.
  QMessageBox::information(parent, ApplicationTitle(), text);
}

void ShowErrorReport(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, ApplicationTitle(), text);
}

}  // namespace tarvek
