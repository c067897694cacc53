#include <QApplication>

#include "app/dialogs/dialog_messages.h"
#include "app/window/main_window.h"
#include "core/clock.h"
#include "station/program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tarvek::NameApplication();
  tarvek::SystemClock clock;
  // Qt has taken its own options out of the list by now.
  std::vector<std::string> parameters;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) parameters.push_back(arguments[i].toStdString());
  MainWindow window(tarvek::ProgramFolder(), clock, parameters);
  window.show();
  return QApplication::exec();
}
