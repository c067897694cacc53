// A shift of the operator's window: many Auto Program cycles on ten units of the simulator
// executable (not at line rate), the window on Qt's offscreen platform, with what the process
// holds printed as it goes. A window that leaks memory, descriptors or threads through its bars,
// its log, its production log or its serial notifications, or a unit that stops ending its runs
// with success, shows here long before a line would notice. The window's log keeps every line of
// the shift, so its memory grows with the lines shown; with --clear-log the operator clears the
// log view after every cycle ("Clear Information"), and what still grows is not the view's.
//
//   QT_QPA_PLATFORM=offscreen window_soak [--cycles N] [--units N] [--kb SIZE] [--clear-log]
//
// Prints, at cycle 0 and at each quarter, the resident memory, the open descriptors, the threads
// and the lines in the log, then the time per cycle and every unit that did not end a cycle with
// success; exit status 1 when any did.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/widgets/info_log_view.h"
#include "app/window/main_window.h"
#include "bench/support/process_holdings.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tarvek;

constexpr const char* kChip = "XMC1404-F064X0064";
// Only stops a broken run from hanging the soak; nothing is timed by it.
constexpr int kGuardMs = 120000;

using bench::OpenDescriptors;
using bench::StatusField;

void PrintHoldings(int cycle, const MainWindow& window) {
  std::printf("cycle %4d: resident %6ld kB, descriptors %3d, threads %3ld, log lines %6lld\n",
              cycle, StatusField("VmRSS:"), OpenDescriptors(), StatusField("Threads:"),
              static_cast<long long>(window.InfoMemo->Lines().size()));
  std::fflush(stdout);
}

// Runs the event loop until `done` holds or the guard passes; true when it held.
bool WaitUntil(const std::function<bool()>& done) {
  if (done()) return true;
  const QDeadlineTimer deadline(kGuardMs);
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  check.start();
  loop.exec();
  return done();
}

int Usage() {
  std::fprintf(stderr, "usage: window_soak [--cycles N] [--units N] [--kb SIZE] [--clear-log]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  long cycles = 200;
  long units = 10;
  long kb = 64;
  QStringList args = QApplication::arguments();
  const bool clearLog = args.removeAll(QStringLiteral("--clear-log")) > 0;
  for (qsizetype k = 1; k + 1 < args.size(); k += 2) {
    bool number = false;
    const long value = args[k + 1].toLong(&number);
    if (!number || value <= 0) return Usage();
    if (args[k] == QStringLiteral("--cycles")) {
      cycles = value;
    } else if (args[k] == QStringLiteral("--units") && value <= kMaxUnits) {
      units = value;
    } else if (args[k] == QStringLiteral("--kb") && value <= 64) {
      kb = value;
    } else {
      return Usage();
    }
  }
  if (args.size() % 2 == 0) return Usage();

  testing::TempDir dir;
  testing::WriteProgramFiles(dir);
  sim::testing::SimProcess sim(
      {"--units", std::to_string(units), "--config-dir", dir.path().string()});
  // A box nobody answers would stop the shift; every one is noted and closed.
  testing::BoxWatcher boxes;

  SystemClock clock;
  auto window = std::make_unique<MainWindow>(dir.path().string(), clock);
  window->show();
  Station& station = window->Station();
  if (!WaitUntil([&] { return !station.StartupTimerActive(); }) ||
      station.State().units.FoundCount != units) {
    std::fprintf(stderr, "window_soak: the units were not found\n");
    return 2;
  }
  StationState& state = station.State();
  if (SelectCatalogueChip(state.chip, *state.images, kChip)) return 2;
  window->ApplyChipName(state.chip.ChipName);
  station.LoadObjectFile(dir.Write(
      "job.hex", testing::PatternHexFile(0x10001000, static_cast<uint32_t>(kb * 1024), 1)));
  if (station.JobProblems() != 0 || !boxes.boxes.isEmpty()) {
    std::fprintf(stderr, "window_soak: the job did not load cleanly\n");
    return 2;
  }

  std::printf("%ld Auto Program cycles of the window (offscreen) on %ld units, %ld KB each%s\n",
              cycles, units, kb, clearLog ? ", the log cleared after each" : "");
  PrintHoldings(0, *window);
  long unsuccessful = 0;
  const auto started = std::chrono::steady_clock::now();
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    window->RunCommand(UnitCommand::AutoProgram);
    WaitUntil([&] { return !station.AnyRunning(); });
    for (int unit = 0; unit < units; ++unit) {
      if (state.units.Outcome[unit] == UnitOutcome::kSucceeded) continue;
      ++unsuccessful;
      std::printf("cycle %ld: C%d ended \"%s\"\n", cycle, unit + 1,
                  OutcomeWord(state.units.Outcome[unit]));
    }
    if (clearLog) window->InfoMemo->ClearInformation();
    if (cycle * 4 % cycles == 0) PrintHoldings(static_cast<int>(cycle), *window);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.1f ms a cycle; %ld unit runs did not end with success; %lld boxes\n",
              1000.0 * seconds / static_cast<double>(cycles), unsuccessful,
              static_cast<long long>(boxes.boxes.size()));
  for (const QString& box : boxes.boxes) std::printf("box: %s\n", qPrintable(box));
  window.reset();
  return unsuccessful == 0 && boxes.boxes.isEmpty() ? 0 : 1;
}
