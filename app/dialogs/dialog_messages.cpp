#include "app/dialogs/dialog_messages.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace tarvek {

void ShowInformationBox(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text);
}

void ShowErrorReport(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}

}  // namespace tarvek
