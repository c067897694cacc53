/*
 * Builds a list of every action an operator can take on the main window and plays chosen ones
 * against a live window that drives simulated units, checking what the run left behind.
 * EveryOperatorAction reads tool buttons, menu items and shortcuts, the focusable widgets (blank
 * and return on each), the serial-number edits and check boxes, find and close from a throwaway
 * prototype window. Each action finds its widget again in the window it is given, by name or by
 * index into FocusTakers. OperatorPlay's constructor saves the job in its own directory. Play
 * starts the simulator and a window, loads that job, starts Auto Program, presses each step's
 * action once its moment's line appears, and returns the failures.
 */
#include "tests/app/window/operator_play.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/window/job_controls_form.h"
#include "app/window/main_window.h"
#include "core/clock.h"
#include "core/str_printf.h"
#include "serial/queued_notification_sink.h"
#include "station/production_log.h"
#include "station/project_job.h"
#include "station/station.h"
#include "tests/app/window/play_support.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/recording_operator.h"

namespace tarvek::testing {

namespace {

using namespace play;

// Compares only the seven serial-number fields of JobControls, so a change elsewhere in the job
// controls is not reported as a serial-number change.
bool SameSerialNumberSettings(const JobControls& a, const JobControls& b) {
  return a.serialNumbers == b.serialNumbers && a.pcSerialNumbers == b.pcSerialNumbers &&
         a.bigEndianSerial == b.bigEndianSerial && a.decimalSerial == b.decimalSerial &&
         a.snValueText == b.snValueText && a.snStepText == b.snStepText &&
         a.snAddrText == b.snAddrText;
}

// The line unit 0 shows at each moment; Play presses a step's action once this line is in the info
// memo.
QString FirstUnitLineOf(Moment moment) {
  switch (moment) {
    case Moment::kProgram:
      return UnitLine(0, QStringLiteral("开始Main Flash编程......"));
    case Moment::kVerify:
      return UnitLine(0, QStringLiteral("开始Main Flash数据校验......"));
    case Moment::kFirstEnded:
      return UnitLine(0, kAutoSuccess);
  }
  // Reached only for a value outside the three named cases.
  return {};
}

// Climbs parents until one has an object name, so an unnamed QLineEdit inside a widget named
// "Form" reads "Form/QLineEdit"; a widget with no named ancestor starts with "(none)".
QString NameOf(const QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("(none)");
  if (!widget->objectName().isEmpty()) return widget->objectName();
  return NameOf(widget->parentWidget()) + QStringLiteral("/") +
         QString::fromLatin1(widget->metaObject()->className());
}

// The widgets of the window that take the focus by the keyboard or a click, in creation order:
// the same list for every window.
std::vector<QWidget*> FocusTakers(MainWindow& window) {
  std::vector<QWidget*> takers;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // ClickFocus is a bit of StrongFocus as well, so both kinds are kept; widgets whose window()
    // is not the main window are excluded.
    if ((widget->focusPolicy() & Qt::ClickFocus) == 0 || widget->window() != &window) continue;
    // A widget with a focus proxy hands its focus on, so it is left out.
    if (widget->focusProxy() != nullptr) continue;
    takers.push_back(widget);
  }
  return takers;
}

// Depth-first over the menu bar's menus and their submenus, keeping leaf actions only; walk is a
// std::function so the lambda can call itself.
std::vector<QAction*> MenuActions(MainWindow& window) {
  std::vector<QAction*> actions;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      if (action->menu() != nullptr) {
        walk(action->menu());
      } else {
        actions.push_back(action);
      }
    }
  };
  // Menu-bar entries without a menu are not collected.
  for (QAction* action : window.menuBar()->actions()) {
    if (action->menu() != nullptr) walk(action->menu());
  }
  return actions;
}

// Matches the object name or the text, the two keys EveryOperatorAction names menu actions by; the
// first match wins and nullptr means none.
QAction* ActionNamed(MainWindow& window, const QString& name) {
  for (QAction* action : MenuActions(window)) {
    if (action->objectName() == name || action->text() == name) return action;
  }
  return nullptr;
}

}  // namespace

// The text put after each action's name in Play's description of a run.
const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::kProgram:
      return "during programming";
    case Moment::kVerify:
      return "during verify";
    case Moment::kFirstEnded:
      return "as the first unit ends";
  }
  return "";
}

// The lambdas capture only names, shortcuts or indexes, never the prototype's widgets, so the
// actions still work after the prototype and its directory are gone.
std::vector<OperatorAction> EveryOperatorAction() {
  TempDir dir;
  FixedClock clock;
  MainWindow prototype(dir.path().string(), clock);
  std::vector<OperatorAction> actions;

  for (QToolButton* button : prototype.PanelBtns->findChildren<QToolButton*>()) {
    const QString name = button->objectName();
    // A button with no object name could not be found again in another window, so it gets no
    // action.
    if (name.isEmpty()) continue;
    actions.push_back(
        {QStringLiteral("click ") + name, QStringLiteral("tool bar"),
         [name](MainWindow& w) { w.PanelBtns->findChild<QToolButton*>(name)->click(); }});
  }
  for (QAction* action : MenuActions(prototype)) {
    // Named by object name, or by text when that is empty, matching what ActionNamed looks for.
    const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
    const QKeySequence shortcut = action->shortcut();
    if (shortcut.isEmpty()) {
      actions.push_back({QStringLiteral("menu ") + name, QStringLiteral("menu"),
                         [name](MainWindow& w) { ActionNamed(w, name)->trigger(); }});
    } else {
      // The shortcut as the operator presses it, wherever the focus is.
      actions.push_back({QStringLiteral("key ") + shortcut.toString() + QStringLiteral(" (") +
                             name + QStringLiteral(")"),
                         QStringLiteral("shortcut"), [shortcut](MainWindow& w) {
                           // The sequence goes to the focused widget so the window handles it as a
                           // real key press; with no focus it goes to the window.
                           QWidget* target = QApplication::focusWidget();
                           QTest::keySequence(target != nullptr ? target : &w, shortcut);
                         }});
    }
  }
  const std::vector<QWidget*> takers = FocusTakers(prototype);
  // Two actions per widget, so 10 focus takers give 20 actions, each keyed by the widget's index
  // k.
  for (size_t k = 0; k < takers.size(); ++k) {
    const QString widget = NameOf(takers[k]);
    const QString kind = QString::fromLatin1(takers[k]->metaObject()->className());
    for (const auto& [keyName, key] : {std::pair{QStringLiteral("blank"), Qt::Key_Space},
                                       std::pair{QStringLiteral("return"), Qt::Key_Return}}) {
      actions.push_back({keyName + QStringLiteral(" on ") + widget, kind, [k, key](MainWindow& w) {
                           // at(k) throws if the live window has fewer focus takers than the
                           // prototype had.
                           QWidget* target = FocusTakers(w).at(k);
                           target->setFocus(Qt::OtherFocusReason);
                           QTest::keyClick(target, key);
                         }});
    }
  }
  // The serial-number settings, changed as the operator changes them.
  for (const char* edit : {"SNEdit1", "GainEdit", "AddrEdit"}) {
    const QString name = QString::fromLatin1(edit);
    actions.push_back({QStringLiteral("type 7 into ") + name, QStringLiteral("serial numbers"),
                       [name](MainWindow& w) {
                         auto* target = w.findChild<QLineEdit*>(name);
                         target->setFocus(Qt::OtherFocusReason);
                         // Types one 7 at the edit's cursor, so the field's text changes as an
                         // operator's typing would change it.
                         QTest::keyClick(target, Qt::Key_7);
                       }});
  }
  for (const char* box : {"CheckBoxSN", "ChkBoxPCSN", "SNOrderChk", "ChkBoxSNDP"}) {
    const QString name = QString::fromLatin1(box);
    actions.push_back(
        {QStringLiteral("click ") + name, QStringLiteral("serial numbers"), [name](MainWindow& w) {
           auto* target = w.findChild<QCheckBox*>(name);
           // A real mouse click, which toggles the box through the same path an operator uses.
           QTest::mouseClick(target, Qt::LeftButton);
         }});
  }
  actions.push_back({QStringLiteral("click BitBtnFindDev"), QStringLiteral("find"),
                     [](MainWindow& w) { w.BitBtnFindDev->click(); }});
  actions.push_back(
      {QStringLiteral("close box"), QStringLiteral("close"), [](MainWindow& w) { w.close(); }});
  return actions;
}

void WriteProgramFilesAndJob(const TempDir& dir) {
  WriteProgramFiles(dir);
  // Seed 3 and the name "job" give the job.pkv that Play loads.
  SaveJobProject(dir, kChip, kJobSize, 3, "job");
}

void SaveJobProject(const TempDir& dir, const char* chip, uint32_t size, uint8_t seed,
                    const std::string& name) {
  // The job, saved as an engineer saves it.
  RecordingOperator op;
  // A station with no devices, only to select the chip, load the hex file and save the project.
  QueuedNotificationSink sink;
  FixedClock clock;
  Station station({.appDir = dir.path().string(),
                   .devices = {},
                   .driverCopyFolder = dir.path().string(),
                   .op = op,
                   .sink = sink,
                   .clock = clock});
  // Each step runs only if the previous one succeeded; the job must also have zero problems before
  // it is saved.
  const bool made =
      station.SelectChipByName(chip) &&
      station.LoadObjectFile(dir.Write(name + ".hex", PatternHexFile(kFlashStart, size, seed))) &&
      station.JobProblems() == 0 && SaveProjectFile(station, dir.File(name + ".pkv"));
  if (!made) {
    std::string said;
    // The operator's log and messages go into the exception text to show why the job could not be
    // made.
    for (const auto& line : op.log) said += line + "\n";
    for (const auto& line : op.messages) said += line + "\n";
    throw std::runtime_error("the play's job could not be made:\n" + said);
  }
}

OperatorPlay::OperatorPlay() {
  WriteProgramFilesAndJob(dir_);
}

OperatorPlay::~OperatorPlay() = default;

QStringList OperatorPlay::Play(const std::vector<PlayStep>& steps) {
  QStringList broken;
  // stable_sort keeps the given order of steps that share a moment, and they are pressed in that
  // order.
  std::vector<PlayStep> ordered = steps;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PlayStep& a, const PlayStep& b) { return a.moment < b.moment; });
  QString played;
  for (const PlayStep& step : ordered) {
    // For example "click X during programming, then menu Y during verify"; it prefixes every
    // failure.
    played += (played.isEmpty() ? QString() : QStringLiteral(", then ")) + step.action->name +
              QStringLiteral(" ") + QString::fromLatin1(MomentName(step.moment));
  }

  // Every run starts with the station's default verify, the read-back of every block, whose
  // moments the steps wait for: the verify by checksum an earlier run chose in the menu stays
  // with that run.
  std::filesystem::remove(dir_.File(kStationSettingsFileName));
  // The simulator reads the same directory as the window; its fault option delays read-flash
  // commands by 150 ms each time.
  sim::testing::SimProcess sim({"--units", std::to_string(kUnits), "--line-rate", "--fault",
                                "3:delay:cmd=read-flash,every,ms=150", "--config-dir",
                                dir_.path().string()});
  BoxWatcher watcher;
  FixedClock clock;
  auto window = std::make_unique<MainWindow>(dir_.path().string(), clock);
  window->show();
  window->activateWindow();
  // Keys and shortcuts reach the focused widget only once the window is active, so the play stops
  // here otherwise.
  if (!QTest::qWaitForWindowActive(window.get())) {
    broken << played + QStringLiteral(": the window did not become active");
    return broken;
  }
  Station& station = window->Station();
  const auto lines = [&] { return window->InfoMemo->Lines(); };
  const auto fail = [&](const QString& what) { broken << played + QStringLiteral(": ") + what; };

  if (!QTest::qWaitFor(
          [&] {
            // Waits for every unit to be found and the startup timer to stop before the job is
            // loaded.
            return station.State().units.FoundCount == kUnits && !station.StartupTimerActive();
          },
          kGuardMs)) {
    fail(QStringLiteral("the units were not found"));
    return broken;
  }
  window->LoadProject(dir_.File("job.pkv"));
  // A snapshot of the loaded job, compared after each press made while units ran.
  const std::vector<uint8_t> job = LoadedJob(station);
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus != nullptr ? focus : window.get(), Qt::Key_Space);
  // Waiting for the last unit's start line means every unit has begun before the first step's
  // moment.
  if (!QTest::qWaitFor([&] { return lines().contains(UnitLine(kUnits - 1, kAutoStart)); },
                       kGuardMs)) {
    fail(QStringLiteral("the blank did not start Auto Program"));
    return broken;
  }

  for (const PlayStep& step : ordered) {
    const QString at = FirstUnitLineOf(step.moment);
    // Also stops waiting if the window was closed by an earlier action; a moment that never comes
    // skips the remaining steps but not the end checks.
    if (!QTest::qWaitFor([&] { return lines().contains(at) || !window->isVisible(); }, kGuardMs)) {
      fail(QStringLiteral("the moment never came"));
      break;
    }
    if (!window->isVisible()) break;
    // Running state, focus and settings are taken before the press, so only presses made while
    // units ran are checked.
    const bool running = station.AnyRunning();
    const QString focusName = NameOf(QApplication::focusWidget());
    const JobControls settings = ReadJobControls(*window);
    step.action->press(*window);
    if (running && LoadedJob(station) != job) {
      fail(QStringLiteral("the job changed while units ran (focus on %1)").arg(focusName));
    }
    if (running && !SameSerialNumberSettings(settings, ReadJobControls(*window))) {
      fail(QStringLiteral("the serial-number settings changed while units ran (focus on %1)")
               .arg(focusName));
    }
  }

  // All units must have stopped before their lines are counted.
  if (!QTest::qWaitFor([&] { return !station.AnyRunning() || !window->isVisible(); }, kGuardMs)) {
    fail(QStringLiteral("a unit is still running"));
  }
  if (!window->isVisible()) {
    fail(QStringLiteral("the window closed"));
    return broken;
  }
  const QStringList shown = lines();
  for (int unit = 0; unit < kUnits; ++unit) {
    // Each start must end in success with no timeout: 2 starts and 1 success fail as "started Auto
    // Program 2 times, ended it 1 times".
    const int starts = static_cast<int>(shown.count(UnitLine(unit, kAutoStart)));
    const int successes = static_cast<int>(shown.count(UnitLine(unit, kAutoSuccess)));
    const int timeouts = static_cast<int>(shown.count(UnitLine(unit, kTimedOut)));
    if (successes != starts || timeouts != 0) {
      fail(
          QStringLiteral("C%1 started Auto Program %2 times, ended it %3 times, timed out %4 times")
              .arg(unit + 1)
              .arg(starts)
              .arg(successes)
              .arg(timeouts));
    }
    QString last;
    // Lines for unit 0 start with "> 00:00:00 C1 : ", the time the window shows under the fixed
    // clock.
    const QString prefix = QStringLiteral("> 00:00:00 C%1 : ").arg(unit + 1);
    for (const QString& line : shown) {
      if (line.startsWith(prefix)) last = line;
    }
    // Only a unit whose last line is a success has its chip compared with the job; units that
    // ended otherwise are not.
    if (last == UnitLine(unit, kAutoSuccess)) {
      if (ChipLine(sim, unit) != DigestLine(unit, job)) {
        fail(QStringLiteral("C%1 reported success but its chip does not hold the job")
                 .arg(unit + 1));
      }
    }
  }
  // The production log has every line as it was shown.
  const QString missing = LineMissingFromLog(shown, window->ProductionLog().OpenFile());
  if (!missing.isEmpty()) fail(QStringLiteral("the production log lacks \"%1\"").arg(missing));
  window.reset();
  return broken;
}

}  // namespace tarvek::testing
