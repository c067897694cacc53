// The window as the operator meets it, against the simulator executable's units on real
// pseudo-terminals: it finds them by itself, and Auto Program runs on all four.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/views/memory_view_models.h"
#include "app/window/main_window.h"
#include "app/window/window_operator.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "station/station_settings.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

using tarvek::UnitCommand;

namespace {

std::tm At(int hour, int minute, int second) {
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

bool HasLine(const InfoLogView& log, const QString& line) {
  return log.Lines().contains(line);
}

}  // namespace

class WindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir = std::make_unique<tarvek::testing::TempDir>();
    tarvek::testing::WriteProgramFiles(*dir);
    watcher = std::make_unique<tarvek::testing::BoxWatcher>();
  }

  void cleanup() {
    watcher.reset();
    sim.reset();
    dir.reset();
  }

  void FindsFourUnitsAndAutoProgramsThem() {
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "4", "--config-dir", dir->path().string()});
    tarvek::FixedClock clock(At(14, 3, 27));
    MainWindow window(dir->path().string(), clock);
    window.show();
    tarvek::Station& station = window.Station();

    // The start-up: four bars for four units, the greeting, the search by the start-up timer.
    QCOMPARE(station.State().link->UnitCount, 4);
    QVERIFY(window.Gauge4->isVisibleTo(&window));
    QVERIFY(!window.Gauge5->isVisibleTo(&window));
    QVERIFY(
        HasLine(*window.InfoMemo, QStringLiteral("> 14:03:27 Hello ZentroVuzU-MAR User! ------ ")));
    QTRY_COMPARE_WITH_TIMEOUT(int{station.State().units.FoundCount}, 4, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.StartupTimerActive(), 5000);
    QCOMPARE(window.ComboBoxCOM->count(), 4);
    for (int unit = 1; unit <= 4; ++unit) {
      QVERIFY(HasLine(*window.InfoMemo,
                      QStringLiteral("> 14:03:27 C%1 : 找到设备：TarvekIFN V1.0!").arg(unit)));
    }

    // The chip dialog's choice, then a file: 6000 bytes at the flash start.
    tarvek::StationState& state = station.State();
    QVERIFY(!tarvek::SelectCatalogueChip(state.chip, *state.images, "XMC1404-F064X0064"));
    window.ApplyChipName(state.chip.ChipName);
    // The chip change loaded the flash driver (quietly: only a failure is shown).
    const auto& driverImage = state.driver.DriverImage;
    QCOMPARE(std::string(driverImage.begin(), driverImage.begin() + 8), std::string("KVFLSDRV"));
    QVERIFY(state.driver.DriverSize > 0);
    std::string data(6000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + 7);
    std::ofstream(dir->File("app.bin"), std::ios::binary) << data;
    QVERIFY(station.LoadObjectFile(dir->File("app.bin")));
    // The offset dialog asked for the load address; closed by its frame it keeps the flash start.
    QCOMPARE(watcher->boxes, QStringList{QStringLiteral("设置BIN文件偏移地址")});
    watcher->boxes.clear();
    QCOMPARE(state.images->FlashImage[state.chip.FlashImageOffset + 1], uint8_t{20});

    window.RunCommand(UnitCommand::AutoProgram);
    QTRY_VERIFY_WITH_TIMEOUT(!station.AnyRunning(), 30000);
    for (int unit = 0; unit < 4; ++unit) {
      UnitGauge* bar = window.Gauges[static_cast<size_t>(unit)];
      // The bars are drawn from the window's timer: the full bar is the event waited for.
      QTRY_VERIFY_WITH_TIMEOUT(bar->Maximum() > 0 && bar->Progress() == bar->Maximum(), 5000);
      QCOMPARE(bar->Color(), UnitGauge::RunColor());
      QVERIFY2(HasLine(*window.InfoMemo,
                       QStringLiteral("> 14:03:27 C%1 : 编程操作成功！").arg(unit + 1)),
               qPrintable(window.InfoMemo->Lines().join('\n')));
    }
    QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));

    if (const char* shot = std::getenv("TARVEK_WINDOW_SHOT")) {
      QVERIFY(window.grab().save(QString::fromLocal8Bit(shot)));
    }
  }

  // A newcomer's first minute with scripts/run: the demonstration project beside the window is
  // opened ("打开工程") and Auto Program runs on the four units.
  void TheDemonstrationProjectAutoProgramsFourUnits() {
    QCOMPARE(QProcess::execute(QStringLiteral(TARVEK_DEMO_JOB_PATH),
                               {QString::fromStdString(dir->path().string())}),
             0);
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "4", "--config-dir", dir->path().string()});
    tarvek::FixedClock clock(At(9, 30, 0));
    MainWindow window(dir->path().string(), clock);
    window.show();
    tarvek::Station& station = window.Station();
    QTRY_COMPARE_WITH_TIMEOUT(int{station.State().units.FoundCount}, 4, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.StartupTimerActive(), 5000);

    QVERIFY(window.LoadProject(dir->File("demo.pkv")));
    QCOMPARE(watcher->boxes, QStringList{QStringLiteral("工程文件已成功加载！")});
    QCOMPARE(window.MCUNameEdit->text(), QStringLiteral("XMC1404-F064X0064"));
    watcher->boxes.clear();

    window.RunCommand(UnitCommand::AutoProgram);
    QTRY_VERIFY_WITH_TIMEOUT(!station.AnyRunning(), 30000);
    for (int unit = 1; unit <= 4; ++unit) {
      QVERIFY2(
          HasLine(*window.InfoMemo, QStringLiteral("> 09:30:00 C%1 : 编程操作成功！").arg(unit)),
          qPrintable(window.InfoMemo->Lines().join('\n')));
    }
    QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));
  }

  // "Verify by chip checksum" in the Command menu: checked, Auto Program verifies every unit by
  // its chip's checksums; the choice is kept in the station folder, not in the project, and the
  // next window starts with it.
  void TheVerifyByChipChecksumIsAMenuChoiceKeptInTheStationFolder() {
    QCOMPARE(QProcess::execute(QStringLiteral(TARVEK_DEMO_JOB_PATH),
                               {QString::fromStdString(dir->path().string())}),
             0);
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "2", "--config-dir", dir->path().string()});
    const std::string settingsFile = dir->File(tarvek::kStationSettingsFileName);
    tarvek::FixedClock clock(At(9, 30, 0));
    {
      MainWindow window(dir->path().string(), clock);
      window.show();
      tarvek::Station& station = window.Station();
      QVERIFY(window.MenuCommand->actions().contains(window.MenuVerifyByChecksum));
      QVERIFY(window.MenuVerifyByChecksum->isCheckable());
      QVERIFY(!window.MenuVerifyByChecksum->isChecked());
      QTRY_COMPARE_WITH_TIMEOUT(int{station.State().units.FoundCount}, 2, 20000);
      QTRY_VERIFY_WITH_TIMEOUT(!station.StartupTimerActive(), 5000);
      QVERIFY(window.LoadProject(dir->File("demo.pkv")));
      watcher->boxes.clear();

      window.MenuVerifyByChecksum->trigger();
      QVERIFY(window.MenuVerifyByChecksum->isChecked());
      QVERIFY(station.VerifyByChecksum());
      window.RunCommand(UnitCommand::AutoProgram);
      QTRY_VERIFY_WITH_TIMEOUT(!station.AnyRunning(), 30000);
      for (int unit = 1; unit <= 2; ++unit) {
        for (const char* line : {"芯片校验和校验成功！", "编程操作成功！"}) {
          QVERIFY2(
              HasLine(*window.InfoMemo,
                      QStringLiteral("> 09:30:00 C%1 : %2").arg(unit).arg(QString::fromUtf8(line))),
              qPrintable(window.InfoMemo->Lines().join('\n')));
        }
        QVERIFY(
            !HasLine(*window.InfoMemo,
                     QStringLiteral("> 09:30:00 C%1 : 开始Main Flash数据校验......").arg(unit)));
      }
      QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));
    }
    std::ifstream kept(settingsFile);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    QVERIFY2(text.find("VerifyByChecksum=1") != std::string::npos, text.c_str());

    MainWindow next(dir->path().string(), clock);
    next.show();
    QVERIFY(next.MenuVerifyByChecksum->isChecked());
    QVERIFY(next.Station().VerifyByChecksum());
    next.MenuVerifyByChecksum->trigger();
    QVERIFY(!next.Station().VerifyByChecksum());
    std::ifstream again(settingsFile);
    text.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    QVERIFY2(text.find("VerifyByChecksum=0") != std::string::npos, text.c_str());
  }

 private:
  std::unique_ptr<tarvek::testing::TempDir> dir;
  std::unique_ptr<tarvek::sim::testing::SimProcess> sim;
  std::unique_ptr<tarvek::testing::BoxWatcher> watcher;
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
