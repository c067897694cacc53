#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tarvek {

// How a dialog shows a message. The dialogs hold one of these so that a test can take the text
// instead of a box that would wait for a click.
using MessageFn = std::function<void(const QString& text)>;

// An information box with one OK button.
void ShowInformationBox(QWidget* parent, const QString& text);
// The application's error report, as for a conversion error that stops a command: an error box
// titled with the application's name.
void ShowErrorReport(QWidget* parent, const QString& text);

}  // namespace tarvek
