#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tarvek {

// The application's title: the plain boxes' title, and the name the desktop knows the program by.
QString ApplicationTitle();

// Names the application with its title and nothing more. A display name would be appended by Qt
// to the title of every window, box and dialog ("… — TarvekIFN Flash MCU Programmer"), so none is
// set: each shows exactly its own title.
void NameApplication();

// How a dialog shows a message. The dialogs hold one of these so that a test can take the text
// instead of a box that would wait for a click.
using MessageFn = std::function<void(const QString& text)>;

// An information box with one OK button.
void ShowInformationBox(QWidget* parent, const QString& text);
// The application's error report, as for a conversion error that stops a command: an error box
// titled with the application's name.
void ShowErrorReport(QWidget* parent, const QString& text);

}  // namespace tarvek
