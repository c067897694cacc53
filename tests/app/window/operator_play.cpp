#include "tests/app/window/operator_play.h"

#include <signal.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/widgets/unit_gauge.h"
#include "app/window/main_window.h"
#include "app/window/window_operator.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "core/str_printf.h"
#include "serial/queued_notification_sink.h"
#include "sim/sim_chip.h"
#include "station/production_log.h"
#include "station/project_job.h"
#include "station/station.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/recording_operator.h"

namespace tarvek::testing {

namespace {

constexpr const char* kChip = "XMC1404-F064X0064";
constexpr uint32_t kFlashStart = 0x10001000;
constexpr uint32_t kJobSize = 8192;
constexpr int kUnits = 3;
// Only stops a broken run from hanging the play; nothing is timed.
constexpr int kGuardMs = 30000;

const QString kAutoStart = QStringLiteral("开始自动编程，执行芯片查空......");
const QString kAutoSuccess = QStringLiteral("编程操作成功！");
const QString kTimedOut = QStringLiteral("命令执行操作超时！");

QString UnitLine(int unit, const QString& text) {
  return QStringLiteral("> 00:00:00 C%1 : %2").arg(unit + 1).arg(text);
}

QString FirstUnitLineOf(Moment moment) {
  switch (moment) {
    case Moment::kProgram:
      return UnitLine(0, QStringLiteral("开始Main Flash编程......"));
    case Moment::kVerify:
      return UnitLine(0, QStringLiteral("开始Main Flash数据校验......"));
    case Moment::kFirstEnded:
      return UnitLine(0, kAutoSuccess);
  }
  return {};
}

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
    if ((widget->focusPolicy() & Qt::ClickFocus) == 0 || widget->window() != &window) continue;
    if (widget->focusProxy() != nullptr) continue;
    takers.push_back(widget);
  }
  return takers;
}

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
  for (QAction* action : window.menuBar()->actions()) {
    if (action->menu() != nullptr) walk(action->menu());
  }
  return actions;
}

QAction* ActionNamed(MainWindow& window, const QString& name) {
  for (QAction* action : MenuActions(window)) {
    if (action->objectName() == name || action->text() == name) return action;
  }
  return nullptr;
}

std::string DigestLine(int unit, std::span<const uint8_t> bytes) {
  return StrPrintf("chip %d: %zu %016llx", unit + 1, bytes.size(),
                   static_cast<unsigned long long>(sim::ContentDigest(bytes)));
}

std::vector<uint8_t> LoadedJob(Station& station) {
  const StationState& state = station.State();
  const auto& image = state.images->FlashImage;
  const auto first = image.begin() + state.chip.FlashImageOffset;
  return {first, first + state.chip.MainFlashSize};
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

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

std::vector<OperatorAction> EveryOperatorAction() {
  TempDir dir;
  FixedClock clock;
  MainWindow prototype(dir.path().string(), clock);
  std::vector<OperatorAction> actions;

  for (QToolButton* button : prototype.PanelBtns->findChildren<QToolButton*>()) {
    const QString name = button->objectName();
    if (name.isEmpty()) continue;
    actions.push_back(
        {QStringLiteral("click ") + name, QStringLiteral("tool bar"),
         [name](MainWindow& w) { w.PanelBtns->findChild<QToolButton*>(name)->click(); }});
  }
  for (QAction* action : MenuActions(prototype)) {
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
                           QWidget* target = QApplication::focusWidget();
                           QTest::keySequence(target != nullptr ? target : &w, shortcut);
                         }});
    }
  }
  const std::vector<QWidget*> takers = FocusTakers(prototype);
  for (size_t k = 0; k < takers.size(); ++k) {
    const QString widget = NameOf(takers[k]);
    const QString kind = QString::fromLatin1(takers[k]->metaObject()->className());
    for (const auto& [keyName, key] : {std::pair{QStringLiteral("blank"), Qt::Key_Space},
                                       std::pair{QStringLiteral("return"), Qt::Key_Return}}) {
      actions.push_back({keyName + QStringLiteral(" on ") + widget, kind, [k, key](MainWindow& w) {
                           QWidget* target = FocusTakers(w).at(k);
                           target->setFocus(Qt::OtherFocusReason);
                           QTest::keyClick(target, key);
                         }});
    }
  }
  actions.push_back({QStringLiteral("click BitBtnFindDev"), QStringLiteral("find"),
                     [](MainWindow& w) { w.BitBtnFindDev->click(); }});
  actions.push_back(
      {QStringLiteral("close box"), QStringLiteral("close"), [](MainWindow& w) { w.close(); }});
  return actions;
}

void WriteProgramFilesAndJob(const TempDir& dir) {
  WriteProgramFiles(dir);
  SaveJobProject(dir, kChip, kJobSize, 3, "job");
}

void SaveJobProject(const TempDir& dir, const char* chip, uint32_t size, uint8_t seed,
                    const std::string& name) {
  // The job, saved as an engineer saves it.
  RecordingOperator op;
  QueuedNotificationSink sink;
  FixedClock clock;
  Station station({.appDir = dir.path().string(),
                   .devices = {},
                   .driverCopyFolder = dir.path().string(),
                   .op = op,
                   .sink = sink,
                   .clock = clock});
  const bool made =
      station.SelectChipByName(chip) &&
      station.LoadObjectFile(dir.Write(name + ".hex", PatternHexFile(kFlashStart, size, seed))) &&
      station.JobProblems() == 0 && SaveProjectFile(station, dir.File(name + ".pkv"));
  if (!made) {
    std::string said;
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
  std::vector<PlayStep> ordered = steps;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PlayStep& a, const PlayStep& b) { return a.moment < b.moment; });
  QString played;
  for (const PlayStep& step : ordered) {
    played += (played.isEmpty() ? QString() : QStringLiteral(", then ")) + step.action->name +
              QStringLiteral(" ") + QString::fromLatin1(MomentName(step.moment));
  }

  sim::testing::SimProcess sim({"--units", std::to_string(kUnits), "--line-rate", "--fault",
                                "3:delay:cmd=read-flash,every,ms=150", "--config-dir",
                                dir_.path().string()});
  BoxWatcher watcher;
  FixedClock clock;
  auto window = std::make_unique<MainWindow>(dir_.path().string(), clock);
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) {
    broken << played + QStringLiteral(": the window did not become active");
    return broken;
  }
  Station& station = window->Station();
  const auto lines = [&] { return window->InfoMemo->Lines(); };
  const auto fail = [&](const QString& what) { broken << played + QStringLiteral(": ") + what; };

  if (!QTest::qWaitFor(
          [&] {
            return station.State().units.FoundCount == kUnits && !station.StartupTimerActive();
          },
          kGuardMs)) {
    fail(QStringLiteral("the units were not found"));
    return broken;
  }
  window->LoadProject(dir_.File("job.pkv"));
  const std::vector<uint8_t> job = LoadedJob(station);
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus != nullptr ? focus : window.get(), Qt::Key_Space);
  if (!QTest::qWaitFor([&] { return lines().contains(UnitLine(kUnits - 1, kAutoStart)); },
                       kGuardMs)) {
    fail(QStringLiteral("the blank did not start Auto Program"));
    return broken;
  }

  for (const PlayStep& step : ordered) {
    const QString at = FirstUnitLineOf(step.moment);
    if (!QTest::qWaitFor([&] { return lines().contains(at) || !window->isVisible(); }, kGuardMs)) {
      fail(QStringLiteral("the moment never came"));
      break;
    }
    if (!window->isVisible()) break;
    const bool running = station.AnyRunning();
    const QString focusName = NameOf(QApplication::focusWidget());
    step.action->press(*window);
    if (running && LoadedJob(station) != job) {
      fail(QStringLiteral("the job changed while units ran (focus on %1)").arg(focusName));
    }
  }

  if (!QTest::qWaitFor([&] { return !station.AnyRunning() || !window->isVisible(); }, kGuardMs)) {
    fail(QStringLiteral("a unit is still running"));
  }
  if (!window->isVisible()) {
    fail(QStringLiteral("the window closed"));
    return broken;
  }
  const QStringList shown = lines();
  for (int unit = 0; unit < kUnits; ++unit) {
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
    const QString prefix = QStringLiteral("> 00:00:00 C%1 : ").arg(unit + 1);
    for (const QString& line : shown) {
      if (line.startsWith(prefix)) last = line;
    }
    if (last == UnitLine(unit, kAutoSuccess)) {
      sim.WriteInput(StrPrintf("chip %d\n", unit + 1));
      const std::string held = sim.ReadLineStartingWith(StrPrintf("chip %d:", unit + 1));
      if (held != DigestLine(unit, job)) {
        fail(QStringLiteral("C%1 reported success but its chip does not hold the job")
                 .arg(unit + 1));
      }
    }
  }
  // The production log has every line as it was shown.
  const std::string logged = FileText(window->ProductionLog().OpenFile());
  for (const QString& line : shown) {
    if (!line.isEmpty() && logged.find(line.toStdString()) == std::string::npos) {
      fail(QStringLiteral("the production log lacks \"%1\"").arg(line));
      break;
    }
  }
  window.reset();
  return broken;
}

const char* BehaviourName(UnitBehaviour behaviour) {
  switch (behaviour) {
    case UnitBehaviour::kHangsUpWhileIdle:
      return "a unit hangs up while idle";
    case UnitBehaviour::kDeadPortInTheList:
      return "a dead port in the list";
    case UnitBehaviour::kChatters:
      return "a unit chatters without answering";
    case UnitBehaviour::kMismatchesTogether:
      return "every unit finds a mismatch at once";
    case UnitBehaviour::kOfflineAckEcho:
      return "the off-line start acknowledged under its code";
    case UnitBehaviour::kOfflineAckFa:
      return "the off-line start acknowledged under 0xFA";
    case UnitBehaviour::kOfflineAckNone:
      return "the off-line start not acknowledged";
    case UnitBehaviour::kChipDropsData:
      return "a smaller chip drops loaded data";
  }
  return "";
}

QStringList OperatorPlay::PlayUnitBehaviour(UnitBehaviour behaviour) {
  QStringList broken;
  const QString name = QString::fromLatin1(BehaviourName(behaviour));
  const auto fail = [&](const QString& what) { broken << name + QStringLiteral(": ") + what; };

  // The units: three, or two of a simulator and one more (a port of its own, or none at all) in
  // the middle of the list.
  std::vector<std::string> args{"--units", "3", "--line-rate", "--config-dir",
                                dir_.path().string()};
  const bool middleApart = behaviour == UnitBehaviour::kHangsUpWhileIdle ||
                           behaviour == UnitBehaviour::kDeadPortInTheList;
  if (middleApart) args[1] = "2";
  if (behaviour == UnitBehaviour::kChatters) {
    args.insert(args.end(), {"--fault", "2:chatter:cmd=prog-flash,nth=2,ms=300"});
  }
  const std::map<UnitBehaviour, const char*> acks{{UnitBehaviour::kOfflineAckEcho, "echo"},
                                                  {UnitBehaviour::kOfflineAckFa, "fa"},
                                                  {UnitBehaviour::kOfflineAckNone, "none"}};
  const bool offline = acks.contains(behaviour);
  if (offline)
    args.insert(args.end(), {"--offline-ack", acks.at(behaviour), "--insert-every", "300"});
  sim::testing::SimProcess sim(args);
  std::unique_ptr<sim::testing::SimProcess> lone;
  std::string middlePort = "/dev/tarvek-no-such-port";
  if (behaviour == UnitBehaviour::kHangsUpWhileIdle) {
    lone = std::make_unique<sim::testing::SimProcess>(std::vector<std::string>{"--units", "1"});
    middlePort = lone->DevicePaths()[0];
  }
  if (middleApart) {
    dir_.Write("ConfigZpg.ini", "; units of the play\n[Connection]\nDEV1=" + sim.DevicePaths()[0] +
                                    "\nDEV2=" + middlePort + "\nDEV3=" + sim.DevicePaths()[1] +
                                    "\n");
  }

  // The operator takes longer over the first verify question than any unit's reply budget (the
  // others' questions come meanwhile).
  QElapsedTimer firstQuestion;
  BoxWatcher watcher([&](QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr || !label->text().contains(QStringLiteral("Offset Address=")))
      return false;
    if (!firstQuestion.isValid()) firstQuestion.start();
    return firstQuestion.elapsed() < 6000;
  });
  FixedClock clock;
  auto window = std::make_unique<MainWindow>(dir_.path().string(), clock);
  window->show();
  Station& station = window->Station();
  const auto lines = [&] { return window->InfoMemo->Lines(); };
  const auto count = [&](int unit, const QString& text) {
    return static_cast<int>(lines().count(UnitLine(unit, text)));
  };
  const int reachable = behaviour == UnitBehaviour::kDeadPortInTheList ? 2 : 3;
  const QString foundText = QStringLiteral("(找到 %1/3)").arg(reachable);
  if (!QTest::qWaitFor(
          [&] {
            return station.State().units.FoundCount == reachable &&
                   window->InfoPanel->text().endsWith(foundText);
          },
          kGuardMs)) {
    fail(QStringLiteral("the search did not end with \"%1\" but \"%2\"")
             .arg(foundText, window->InfoPanel->text()));
    return broken;
  }
  window->LoadProject(dir_.File("job.pkv"));
  if (behaviour == UnitBehaviour::kChatters) station.SetOperationBound(std::chrono::seconds(3));
  const auto runAuto = [&] {
    window->MenuAutoProgram->trigger();
    if (!QTest::qWaitFor([&] { return !station.AnyRunning(); }, kGuardMs)) {
      fail(QStringLiteral("a unit is still running"));
    }
    window->Operator().DrawGauges();
  };
  const auto expectWord = [&](int unit, const char* word) {
    if (window->Gauges[unit]->ResultWord() != QString::fromLatin1(word)) {
      fail(QStringLiteral("C%1's bar says \"%2\", not \"%3\"")
               .arg(unit + 1)
               .arg(window->Gauges[unit]->ResultWord(), QString::fromLatin1(word)));
    }
  };
  const auto expectCount = [&](int unit, const QString& text, int times) {
    if (count(unit, text) != times) {
      fail(QStringLiteral("C%1 logged \"%2\" %3 times, not %4")
               .arg(unit + 1)
               .arg(text)
               .arg(count(unit, text))
               .arg(times));
    }
  };

  switch (behaviour) {
    case UnitBehaviour::kHangsUpWhileIdle: {
      runAuto();
      lone->WaitForExit(SIGKILL);
      const QString hungUp =
          QString::fromStdString(StrPrintf("串口%s已断开！", middlePort.c_str()));
      if (!QTest::qWaitFor([&] { return count(1, hungUp) == 1; }, kGuardMs)) {
        fail(QStringLiteral("the hang-up of C2 was not logged with its port"));
      }
      window->Operator().DrawGauges();
      expectWord(1, "hung up");
      runAuto();
      expectCount(1, QString::fromStdString(StrPrintf("设备未连接！(%s)", middlePort.c_str())), 1);
      expectWord(1, "not connected");
      if (window->Gauges[1]->Progress() != 0) fail(QStringLiteral("C2's bar keeps its old fill"));
      for (const int unit : {0, 2}) {
        expectCount(unit, kAutoSuccess, 2);
        expectWord(unit, "OK");
      }
      expectCount(1, kAutoSuccess, 1);
      break;
    }
    case UnitBehaviour::kDeadPortInTheList: {
      const QString deadPort = UnitLine(1, QStringLiteral("Error opening serial port:")) +
                               QString::fromStdString(middlePort);
      if (lines().filter(deadPort).isEmpty()) {
        fail(QStringLiteral("the dead port was not logged under C2"));
      }
      runAuto();
      expectCount(1, QString::fromStdString(StrPrintf("设备未连接！(%s)", middlePort.c_str())), 1);
      expectWord(1, "not connected");
      for (const int unit : {0, 2}) {
        expectCount(unit, kAutoSuccess, 1);
        expectWord(unit, "OK");
      }
      break;
    }
    case UnitBehaviour::kChatters:
      runAuto();
      expectCount(1, kTimedOut, 1);
      expectCount(1, kAutoSuccess, 0);
      expectWord(1, "timed out");
      for (const int unit : {0, 2}) {
        expectCount(unit, kAutoSuccess, 1);
        expectWord(unit, "OK");
      }
      break;
    case UnitBehaviour::kMismatchesTogether: {
      runAuto();
      // Another job: every chip differs from it in its first byte already.
      SaveJobProject(dir_, kChip, kJobSize, 4, "other");
      window->LoadProject(dir_.File("other.pkv"));
      const int boxesBefore = static_cast<int>(watcher.boxes.size());
      window->MenuVerification->trigger();
      if (!QTest::qWaitFor([&] { return !station.AnyRunning(); }, kGuardMs)) {
        fail(QStringLiteral("a unit is still running"));
      }
      window->Operator().DrawGauges();
      const int asked = static_cast<int>(
          watcher.boxes.mid(boxesBefore).filter(QStringLiteral("Offset Address=")).size());
      if (asked != 3) fail(QStringLiteral("%1 questions, not one per unit").arg(asked));
      for (int unit = 0; unit < 3; ++unit) {
        expectCount(unit, QStringLiteral("数据编程校验错误!"), 1);
        expectCount(unit, kTimedOut, 0);
        expectWord(unit, "failed");
      }
      break;
    }
    case UnitBehaviour::kChipDropsData: {
      // 150 KB on a 200 KB chip, then the 64 KB chip of the sockets, as the chip dialog's OK
      // applies it.
      SaveJobProject(dir_, "XMC1201-T038F0200", 150 * 1024, 5, "big");
      window->LoadProject(dir_.File("big.pkv"));
      StationState& state = station.State();
      if (SelectCatalogueChip(state.chip, *state.images, kChip)) {
        fail(QStringLiteral("the chip could not be chosen"));
        break;
      }
      window->ApplyChipName(state.chip.ChipName);
      const QStringList warned = lines().filter(QStringLiteral("超出芯片Flash的地址空间"));
      if (warned.size() != 1) {
        fail(QStringLiteral("%1 warnings of the dropped data, not one").arg(warned.size()));
      }
      const std::vector<uint8_t> job = LoadedJob(station);
      runAuto();
      for (int unit = 0; unit < 3; ++unit) {
        expectCount(unit, kAutoSuccess, 1);
        expectWord(unit, "OK");
        sim.WriteInput(StrPrintf("chip %d\n", unit + 1));
        if (sim.ReadLineStartingWith(StrPrintf("chip %d:", unit + 1)) != DigestLine(unit, job)) {
          fail(QStringLiteral("C%1's chip does not hold the part of the job that fits")
                   .arg(unit + 1));
        }
      }
      break;
    }
    case UnitBehaviour::kOfflineAckEcho:
    case UnitBehaviour::kOfflineAckFa:
    case UnitBehaviour::kOfflineAckNone: {
      window->MenuDownload->trigger();
      if (!QTest::qWaitFor([&] { return count(2, QStringLiteral("数据下载成功！")) == 1; },
                           kGuardMs)) {
        fail(QStringLiteral("the download did not end"));
      }
      const int before = static_cast<int>(lines().size());
      window->StartOfflineProgrm1->trigger();
      for (int unit = 0; unit < 3; ++unit) {
        const QString report = QStringLiteral("Progrmming Completed : Successed !");
        const int reportsBefore = count(unit, report);
        if (!QTest::qWaitFor([&] { return count(unit, report) > reportsBefore; }, kGuardMs)) {
          fail(QStringLiteral("C%1 reported no chip off-line").arg(unit + 1));
        }
      }
      if (!lines().mid(before).filter(QStringLiteral("未找到设备！")).isEmpty()) {
        fail(QStringLiteral("the off-line start raised \"未找到设备！\""));
      }
      break;
    }
  }

  // The production log has every line as it was shown.
  const std::string logged = FileText(window->ProductionLog().OpenFile());
  for (const QString& line : lines()) {
    if (!line.isEmpty() && logged.find(line.toStdString()) == std::string::npos) {
      fail(QStringLiteral("the production log lacks \"%1\"").arg(line));
      break;
    }
  }
  window.reset();
  return broken;
}

}  // namespace tarvek::testing
