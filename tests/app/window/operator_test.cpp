// The window played by a careless operator: every action of the window (keys with the focus
// anywhere, tool bar buttons, menu items and their shortcuts, the find button, the close box) at
// several moments of an Auto Program run against the simulator executable's units at line rate,
// with the invariants a production line relies on checked after each (see OperatorPlay). The
// fixed cases below run with the suite; tarvek-operator-soak plays random sequences of them.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/window/main_window.h"
#include "core/clock.h"
#include "station/station.h"
#include "tests/app/window/operator_play.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/pattern_hex.h"

using tarvek::testing::Moment;
using tarvek::testing::OperatorAction;
using tarvek::testing::PlayStep;

Q_DECLARE_METATYPE(Moment)

class OperatorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { actions_ = tarvek::testing::EveryOperatorAction(); }

  // Opening a project with Ctrl+F3, confirming its box with Return and pressing the blank once
  // starts Auto Program, and nothing else: the window stays open and every unit ends it.
  void CtrlF3ReturnAndTheBlankRunAutoProgramOnly() {
    tarvek::testing::TempDir dir;
    tarvek::testing::WriteProgramFilesAndJob(dir);
    tarvek::sim::testing::SimProcess sim(
        {"--units", "4", "--line-rate", "--config-dir", dir.path().string()});
    tarvek::FixedClock clock;
    MainWindow window(dir.path().string(), clock);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    tarvek::Station& station = window.Station();
    QTRY_VERIFY_WITH_TIMEOUT(station.State().units.FoundCount == 4 && !station.StartupTimerActive(),
                             20000);

    // The open dialog takes the project; the box after the load is confirmed with Return.
    QStringList boxes;
    bool dialogSeen = false;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        dialogSeen = true;
        // The name typed into the dialog, and Return.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) return;
        name->setText(QString::fromStdString(dir.File("job.pkv")));
        QTest::keyClick(name, Qt::Key_Return);
        return;
      }
      const auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      boxes << (label != nullptr ? label->text() : modal->windowTitle());
      QTest::keyClick(modal, Qt::Key_Return);
    });
    answer.start();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_F3, Qt::ControlModifier);
    const bool boxShown = QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000);
    QVERIFY2(boxShown && boxes == QStringList{QStringLiteral("工程文件已成功加载！")},
             qPrintable(boxes.join(QLatin1Char('|')) + QStringLiteral("\n") +
                        window.InfoMemo->Lines().join(QLatin1Char('\n'))));
    QVERIFY(dialogSeen);

    // Back in the window (the offscreen platform does not activate it again by itself, as a
    // desktop does), the focus is where it was: on a widget that takes no key.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Space);
    const bool ended = QTest::qWaitFor(
        [&] {
          return !station.AnyRunning() &&
                 station.State().units.Outcome[3] != tarvek::UnitOutcome::kNone;
        },
        30000);
    QVERIFY2(ended, qPrintable(boxes.join(QLatin1Char('|')) + QStringLiteral("\n") +
                               window.InfoMemo->Lines().join(QLatin1Char('\n'))));
    QVERIFY(window.isVisible());
    for (int unit = 1; unit <= 4; ++unit) {
      QVERIFY(window.InfoMemo->Lines().contains(
          QStringLiteral("> 00:00:00 C%1 : 编程操作成功！").arg(unit)));
    }
    QCOMPARE(boxes.size(), 1);
  }

  void ToolBarButtonsDuringARun_data() {
    AddRows({QStringLiteral("tool bar")}, {Moment::kProgram, Moment::kFirstEnded});
  }
  void ToolBarButtonsDuringARun() { PlayRow(); }

  void SerialNumberSettingsDuringARun_data() {
    AddRows({QStringLiteral("serial numbers")}, {Moment::kProgram});
  }
  void SerialNumberSettingsDuringARun() { PlayRow(); }

  void MenuItemsAndShortcutsDuringARun_data() {
    AddRows({QStringLiteral("menu"), QStringLiteral("shortcut")}, {Moment::kVerify});
  }
  void MenuItemsAndShortcutsDuringARun() { PlayRow(); }

  // The blank and the return with the focus on the first widget of each kind (the randomised
  // play tries every widget).
  void KeysWithTheFocusAnywhereDuringARun_data() {
    Columns();
    std::set<QString> kinds;
    for (size_t k = 0; k < actions_.size(); ++k) {
      const QString& name = actions_[k].name;
      const bool key = name.startsWith(QStringLiteral("blank on ")) ||
                       name.startsWith(QStringLiteral("return on "));
      if (!key) continue;
      const QString kind = name.left(name.indexOf(QLatin1Char(' '))) + actions_[k].kind;
      if (!kinds.insert(kind).second) continue;
      AddRow(static_cast<int>(k), Moment::kProgram);
    }
  }
  void KeysWithTheFocusAnywhereDuringARun() { PlayRow(); }

  void TheFindButtonAndTheCloseBoxDuringARun_data() {
    AddRows({QStringLiteral("find"), QStringLiteral("close")},
            {Moment::kProgram, Moment::kVerify, Moment::kFirstEnded});
  }
  void TheFindButtonAndTheCloseBoxDuringARun() { PlayRow(); }

  // What a unit does by itself, each in a run of its own.
  void UnitsThatVanishChatterOrWait_data() {
    QTest::addColumn<int>("behaviour");
    for (const auto behaviour : tarvek::testing::kEveryUnitBehaviour) {
      QTest::newRow(tarvek::testing::BehaviourName(behaviour)) << static_cast<int>(behaviour);
    }
  }
  void UnitsThatVanishChatterOrWait() {
    QFETCH(int, behaviour);
    const QStringList broken =
        play_.PlayUnitBehaviour(static_cast<tarvek::testing::UnitBehaviour>(behaviour));
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
  }

 private:
  static void Columns() {
    QTest::addColumn<int>("action");
    QTest::addColumn<Moment>("moment");
  }

  void AddRows(const std::set<QString>& kinds, std::initializer_list<Moment> moments) {
    Columns();
    for (size_t k = 0; k < actions_.size(); ++k) {
      if (!kinds.contains(actions_[k].kind)) continue;
      for (const Moment moment : moments) AddRow(static_cast<int>(k), moment);
    }
  }

  void AddRow(int action, Moment moment) {
    const QString tag = actions_[static_cast<size_t>(action)].name + QStringLiteral(" ") +
                        QString::fromLatin1(tarvek::testing::MomentName(moment));
    QTest::newRow(qPrintable(tag)) << action << moment;
  }

  void PlayRow() {
    QFETCH(int, action);
    QFETCH(Moment, moment);
    const QStringList broken =
        play_.Play({PlayStep{&actions_[static_cast<size_t>(action)], moment}});
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
  }

  std::vector<OperatorAction> actions_;
  tarvek::testing::OperatorPlay play_;
};

QTEST_MAIN(OperatorTest)
#include "operator_test.moc"
