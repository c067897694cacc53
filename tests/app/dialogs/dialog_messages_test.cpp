#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/dialogs/dialog_messages.h"

// Every window, box and dialog shows exactly its own title.
class DialogMessagesTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt appends the application's display name to the title of every window ("TarvekIFN -
  // Infineon MCU Programmer — TarvekIFN Flash MCU Programmer"), but only one that was set: an
  // unset display name follows the application's name, and nothing is appended. The offscreen
  // platform keeps no title of its own to read back, so the test asks for the display name.
  void noDisplayNameIsAppendedToTitles() {
    tarvek::NameApplication();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("TarvekIFN Flash MCU Programmer"));
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    tarvek::NameApplication();
  }

  // The boxes a dialog raises carry the application's title, nothing more.
  void boxesCarryTheApplicationsTitle() {
    for (const auto show : {&tarvek::ShowInformationBox, &tarvek::ShowErrorReport}) {
      QString title;
      QTimer::singleShot(0, this, [&title] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          title = box->windowTitle();
          box->close();
        }
      });
      show(nullptr, QStringLiteral("text"));
      QCOMPARE(title, QStringLiteral("TarvekIFN Flash MCU Programmer"));
    }
  }
};

QTEST_MAIN(DialogMessagesTest)
#include "dialog_messages_test.moc"
