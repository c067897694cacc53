/*
 * Starts the program: after creating the Qt application and naming it, parses the arguments past
 * the program name. A parse error prints its message and a usage line and ends with status 2;
 * otherwise the main window opens on the chosen station folder and the event loop runs.
 */
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dialogs/dialog_messages.h"
#include "app/window/main_window.h"
#include "core/clock.h"
#include "station/program_folder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tarvek::NameApplication();
  tarvek::SystemClock clock;
  // Qt has taken its own options out of the list by now.
  std::vector<std::string> arguments;
  const QStringList given = QCoreApplication::arguments();
  for (qsizetype i = 1; i < given.size(); ++i) arguments.push_back(given[i].toStdString());
  const tarvek::WindowCommandLine line = tarvek::ParseWindowCommandLine(arguments);
  if (!line.error.empty()) {
    std::fprintf(stderr, "tarvek-ifn: %s\nUsage: tarvek-ifn [--app-dir DIR] [JOB.pkv [OFF]]\n",
                 line.error.c_str());
    return 2;
  }
  MainWindow window(tarvek::StationFolder(line.appDir, tarvek::ProgramFolder()), clock,
                    line.parameters);
  window.show();
  return QApplication::exec();
}
