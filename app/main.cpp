#include <QApplication>

#include "app/window/main_window.h"
#include "core/clock.h"
#include "station/program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TarvekIFN Flash MCU Programmer"));
  QApplication::setApplicationDisplayName(QStringLiteral("TarvekIFN Flash MCU Programmer"));
  tarvek::SystemClock clock;
  MainWindow window(tarvek::ProgramFolder(), clock);
  window.show();
  return QApplication::exec();
}
