/*
 * Plays each UnitBehaviour run end to end, with simulator units driving the real main window.
 * Broken expectations are gathered as lines prefixed with the run's name, so one run reports every
 * broken check instead of stopping at the first. PlayUnitBehaviour builds the simulator arguments
 * for the behaviour and, for two behaviours, writes a connection file that puts a second simulator
 * or a port with no device in the middle slot. It waits for the search to find the reachable
 * units, loads job.pkv, and drives the menu actions the behaviour needs. It then checks log lines,
 * gauge words and chip contents, checks that the production log holds every shown line, and
 * returns the gathered failures, empty when all held.
 */
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <map>
#include <memory>

#include "app/widgets/unit_gauge.h"
#include "app/window/main_window.h"
#include "app/window/window_operator.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "core/str_printf.h"
#include "station/production_log.h"
#include "station/station.h"
#include "tests/app/window/operator_play.h"
#include "tests/app/window/play_support.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"

// The runs in which a unit does something by itself (see UnitBehaviour).

namespace tarvek::testing {

using namespace play;

// Gives the name put before each failure of a run; the switch returns a name for each enumerator,
// and the trailing return covers values outside them.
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
  // Failures are appended rather than returned, so checks go on after one breaks; only a failed
  // search returns early, and a failed chip choice leaves its own case.
  const auto fail = [&](const QString& what) { broken << name + QStringLiteral(": ") + what; };

  // The units: three, or two of a simulator and one more (a port of its own, or none at all) in
  // the middle of the list.
  std::vector<std::string> args{"--units", "3", "--line-rate", "--config-dir",
                                dir_.path().string()};
  // For these two behaviours the simulator provides only two units, which become C1 and C3; the
  // middle slot C2 is taken from the connection file written below.
  const bool middleApart = behaviour == UnitBehaviour::kHangsUpWhileIdle ||
                           behaviour == UnitBehaviour::kDeadPortInTheList;
  if (middleApart) args[1] = "2";
  if (behaviour == UnitBehaviour::kChatters) {
    // The fault spec targets unit 2, the middle unit C2, whose time-out is checked in the chatter
    // case below.
    args.insert(args.end(), {"--fault", "2:chatter:cmd=prog-flash,nth=2,ms=300"});
  }
  // Maps each off-line acknowledgement behaviour to its --offline-ack value; being a key of this
  // map is what marks a run as off-line.
  const std::map<UnitBehaviour, const char*> acks{{UnitBehaviour::kOfflineAckEcho, "echo"},
                                                  {UnitBehaviour::kOfflineAckFa, "fa"},
                                                  {UnitBehaviour::kOfflineAckNone, "none"}};
  const bool offline = acks.contains(behaviour);
  if (offline)
    args.insert(args.end(), {"--offline-ack", acks.at(behaviour), "--insert-every", "300"});
  sim::testing::SimProcess sim(args);
  std::unique_ptr<sim::testing::SimProcess> lone;
  // A path that names no device, kept for the dead-port run; the hang-up run replaces it with the
  // lone simulator's only port.
  std::string middlePort = "/dev/tarvek-no-such-port";
  if (behaviour == UnitBehaviour::kHangsUpWhileIdle) {
    // A separate one-unit simulator, so that killing it later drops only C2 while C1 and C3 stay
    // connected.
    lone = std::make_unique<sim::testing::SimProcess>(std::vector<std::string>{"--units", "1"});
    middlePort = lone->DevicePaths()[0];
  }
  if (middleApart) {
    // The three ports are listed in order: the main simulator's first device as DEV1, the middle
    // port as DEV2, its second device as DEV3.
    dir_.Write("ConfigZpg.ini", "; units of the play\n[Connection]\nDEV1=" + sim.DevicePaths()[0] +
                                    "\nDEV2=" + middlePort + "\nDEV3=" + sim.DevicePaths()[1] +
                                    "\n");
  }

  // The operator takes longer over the first verify question than any unit's reply budget (the
  // others' questions come meanwhile).
  QElapsedTimer firstQuestion;
  // Any box whose label holds "Offset Address=" is left open while fewer than 6000 ms have passed
  // since the first such box; after that it is closed like every other box.
  BoxWatcher watcher([&](QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr || !label->text().contains(QStringLiteral("Offset Address=")))
      return false;
    // The timer starts only on the first matching box, so the 6 s are counted from the first
    // question of the whole run, not per question.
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
  // The dead-port run can reach only the two simulated units; every other run expects all three,
  // so the panel must end with 2/3 or 3/3.
  const int reachable = behaviour == UnitBehaviour::kDeadPortInTheList ? 2 : 3;
  const QString foundText = QStringLiteral("(找到 %1/3)").arg(reachable);
  // The station's count and the panel text must both agree; if the search never ends this way the
  // run returns at once, since no later check could pass.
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
  // With a 3 s operation bound, the chattering C2 is expected to end as timed out, as its case
  // checks.
  if (behaviour == UnitBehaviour::kChatters) station.SetOperationBound(std::chrono::seconds(3));
  // Triggers Auto Program, waits until no unit runs, then draws the gauges so their words and fill
  // show the finished run before any check reads them.
  const auto runAuto = [&] {
    window->MenuAutoProgram->trigger();
    if (!QTest::qWaitFor([&] { return !station.AnyRunning(); }, kGuardMs)) {
      fail(QStringLiteral("a unit is still running"));
    }
    window->Operator().DrawGauges();
  };
  // The unit index is 0-based while the messages say C1 to C3.
  const auto expectWord = [&](int unit, const char* word) {
    if (window->Gauges[unit]->ResultWord() != QString::fromLatin1(word)) {
      fail(QStringLiteral("C%1's bar says \"%2\", not \"%3\"")
               .arg(unit + 1)
               .arg(window->Gauges[unit]->ResultWord(), QString::fromLatin1(word)));
    }
  };
  // Counts are over the whole memo, so a second Auto Program in the same run expects 2 successes
  // for units that passed both times.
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
      // Killing the lone simulator drops C2's port while the station is idle between runs.
      lone->WaitForExit(SIGKILL);
      const QString hungUp =
          QString::fromStdString(StrPrintf("串口%s已断开！", middlePort.c_str()));
      // The hang-up line names the port, so it is awaited exactly once under C2 before its bar is
      // checked.
      if (!QTest::qWaitFor([&] { return count(1, hungUp) == 1; }, kGuardMs)) {
        fail(QStringLiteral("the hang-up of C2 was not logged with its port"));
      }
      window->Operator().DrawGauges();
      expectWord(1, "hung up");
      // The second run must log C2 as not connected with its port and empty its bar, while C1 and
      // C3 succeed again; C2 keeps only its first success.
      runAuto();
      expectCount(1, QString::fromStdString(StrPrintf("设备未连接！(%s)", middlePort.c_str())), 1);
      expectWord(1, "not found");
      if (window->Gauges[1]->Progress() != 0) fail(QStringLiteral("C2's bar keeps its old fill"));
      for (const int unit : {0, 2}) {
        expectCount(unit, kAutoSuccess, 2);
        expectWord(unit, "OK");
      }
      expectCount(1, kAutoSuccess, 1);
      break;
    }
    case UnitBehaviour::kDeadPortInTheList: {
      // The open error is logged during the search, before any command, so it is looked for right
      // away.
      const QString deadPort = UnitLine(1, QStringLiteral("Error opening serial port:")) +
                               QString::fromStdString(middlePort);
      if (lines().filter(deadPort).isEmpty()) {
        fail(QStringLiteral("the dead port was not logged under C2"));
      }
      runAuto();
      expectCount(1, QString::fromStdString(StrPrintf("设备未连接！(%s)", middlePort.c_str())), 1);
      expectWord(1, "not found");
      for (const int unit : {0, 2}) {
        expectCount(unit, kAutoSuccess, 1);
        expectWord(unit, "OK");
      }
      break;
    }
    case UnitBehaviour::kChatters:
      runAuto();
      // C2 must time out once and never succeed, while C1 and C3 still succeed.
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
      // Only boxes noted after this point are counted, so questions from the earlier Auto Program
      // are excluded.
      const int boxesBefore = static_cast<int>(watcher.boxes.size());
      window->MenuVerification->trigger();
      if (!QTest::qWaitFor([&] { return !station.AnyRunning(); }, kGuardMs)) {
        fail(QStringLiteral("a unit is still running"));
      }
      window->Operator().DrawGauges();
      const int asked = static_cast<int>(
          watcher.boxes.mid(boxesBefore).filter(QStringLiteral("Offset Address=")).size());
      // All three units must raise their own question even though the first is left open, and none
      // may time out despite that delay.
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
      // A true return is taken as failure, and the case is left without running Auto Program.
      if (SelectCatalogueChip(state.chip, *state.images, kChip)) {
        fail(QStringLiteral("the chip could not be chosen"));
        break;
      }
      window->ApplyChipName(state.chip.ChipName);
      // The chip change must log exactly one warning that data lies beyond the chip's flash.
      const QStringList warned = lines().filter(QStringLiteral("超出芯片Flash的地址空间"));
      if (warned.size() != 1) {
        fail(QStringLiteral("%1 warnings of the dropped data, not one").arg(warned.size()));
      }
      // The job is read after the chip change, so each chip's digest is compared with the part
      // that was kept.
      const std::vector<uint8_t> job = LoadedJob(station);
      runAuto();
      for (int unit = 0; unit < 3; ++unit) {
        expectCount(unit, kAutoSuccess, 1);
        expectWord(unit, "OK");
        if (ChipLine(sim, unit) != DigestLine(unit, job)) {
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
      // The download counts as finished once C3, the last unit, logs its download success once.
      if (!QTest::qWaitFor([&] { return count(2, QStringLiteral("数据下载成功！")) == 1; },
                           kGuardMs)) {
        fail(QStringLiteral("the download did not end"));
      }
      // Marks where the log stood, so only lines after the off-line start are searched for the
      // not-found message.
      const int before = static_cast<int>(lines().size());
      window->StartOfflineProgrm1->trigger();
      for (int unit = 0; unit < 3; ++unit) {
        const QString report = QStringLiteral("Progrmming Completed : Successed !");
        // The count is taken before waiting, so only a report that arrives after it ends the wait.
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
  const QString missing = LineMissingFromLog(lines(), window->ProductionLog().OpenFile());
  if (!missing.isEmpty()) fail(QStringLiteral("the production log lacks \"%1\"").arg(missing));
  // The window is destroyed here, while the simulator objects still exist, so it never outlives
  // their ports.
  window.reset();
  return broken;
}

}  // namespace tarvek::testing
