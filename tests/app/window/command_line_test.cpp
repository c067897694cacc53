// The window started with a project on its command line, against the simulator executable's
// units: with "OFF" it downloads the job into every unit, writes its result file and ends by
// itself; without it every unit is left programming off-line.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/window/main_window.h"
#include "core/clock.h"
#include "serial/queued_notification_sink.h"
#include "station/project_job.h"
#include "tests/app/window/window_test_support.h"
#include "tests/cli/child_process.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kChip = "XMC1404-F064X0064";

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    using namespace tarvek::testing;
    dir = std::make_unique<TempDir>();
    tarvek::testing::WriteProgramFiles(*dir);
    SaveJob();
    watcher = std::make_unique<tarvek::testing::BoxWatcher>();
  }

  void cleanup() {
    watcher.reset();
    sim.reset();
    dir.reset();
  }

  // The program itself, as a line's script starts it: it must end by itself.
  void OffDownloadsIntoEveryUnitWritesTheResultAndEnds() {
    StartSim({"--units", "3"});
    // The window looks for its files beside its program file.
    const std::filesystem::path program = dir->path() / "tarvek-ifn";
    std::filesystem::copy_file(TARVEK_IFN_PATH, program);
    dir->Write("ResDW.Txt", "stale");
    tarvek::testing::ChildProcess run({program.string(), dir->File("job.pkv"), "off"},
                                      dir->path().string());
    const auto result = run.Finish();
    QCOMPARE(result.status, 0);
    QCOMPARE(QString::fromStdString(dir->Read("ResDW.Txt")),
             QStringLiteral("Download Success\r\n"));
  }

  void WithoutOffEveryUnitProgramsOffLine() {
    StartSim({"--units", "3", "--insert-every", "300"});
    tarvek::FixedClock clock;
    MainWindow window(dir->path().string(), clock, {dir->File("job.pkv")});
    window.show();
    const auto lines = [&] { return window.InfoMemo->Lines(); };
    for (int unit = 1; unit <= 3; ++unit) {
      QTRY_VERIFY_WITH_TIMEOUT(
          lines().contains(QStringLiteral("> 00:00:00 C%1 : 数据下载成功！").arg(unit)), 30000);
    }
    for (int unit = 1; unit <= 3; ++unit) {
      QTRY_VERIFY_WITH_TIMEOUT(
          lines().contains(
              QStringLiteral("> 00:00:00 C%1 : Progrmming Completed : Successed !").arg(unit)),
          30000);
      QTRY_VERIFY_WITH_TIMEOUT(
          lines().contains(QStringLiteral("> 00:00:00 C%1 : OK=1, NG=0.").arg(unit)), 30000);
    }
    // Off-line numbering: each unit starts at its own number and strides by the unit count, so
    // the numbers of the three units interleave and none repeats.
    for (int unit = 1; unit <= 3; ++unit) {
      QTRY_VERIFY_WITH_TIMEOUT(
          lines().contains(QStringLiteral("> 00:00:00 C%1 : OK=2, NG=0.").arg(unit)), 30000);
    }
    sim->WriteInput("serials\n");
    std::vector<uint32_t> all;
    for (int unit = 1; unit <= 3; ++unit) {
      const std::string line = sim->ReadLineStartingWith("serials " + std::to_string(unit) + ":");
      std::istringstream numbers(line.substr(line.find(':') + 1));
      std::vector<uint32_t> given;
      for (uint32_t n = 0; numbers >> n;) given.push_back(n);
      QVERIFY2(given.size() >= 2, line.c_str());
      QCOMPARE(given[0], uint32_t(unit - 1));  // SnValue 0, SnStep 1
      QCOMPARE(given[1] - given[0], uint32_t{3});
      all.insert(all.end(), given.begin(), given.end());
    }
    std::sort(all.begin(), all.end());
    QVERIFY(std::adjacent_find(all.begin(), all.end()) == all.end());
    QVERIFY(window.isVisible());  // only "OFF" ends the program
    QVERIFY(!std::filesystem::exists(dir->path() / "ResDW.Txt"));
    QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));
  }

 private:
  void StartSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--config-dir", dir->path().string()});
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(args);
  }

  // A job as an engineer saves it: chip, data, serial numbers on.
  void SaveJob() {
    tarvek::testing::RecordingOperator op;
    tarvek::QueuedNotificationSink sink;
    tarvek::FixedClock clock;
    tarvek::Station station({.appDir = dir->path().string(),
                             .devices = {},
                             .driverCopyFolder = dir->path().string(),
                             .op = op,
                             .sink = sink,
                             .clock = clock});
    QVERIFY(station.SelectChipByName(kChip));
    std::string hex = ":020000041000EA\n";
    for (int line = 0; line < 64; ++line) {
      // From the flash start, 0x10001000.
      const int address = 0x1000 + line * 16;
      unsigned sum = 16 + static_cast<unsigned>((address >> 8) + (address & 0xFF));
      std::string record = QString::asprintf(":10%04X00", address).toStdString();
      for (int i = 0; i < 16; ++i) {
        const int value = (line * 16 + i) * 7 & 0xFF;
        record += QString::asprintf("%02X", value).toStdString();
        sum += static_cast<unsigned>(value);
      }
      record += QString::asprintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF).toStdString();
      hex += record;
    }
    hex += ":00000001FF\n";
    dir->Write("app.hex", hex);
    QVERIFY(station.LoadObjectFile(dir->File("app.hex")));
    QCOMPARE(station.JobProblems(), 0);
    station.State().controls.serialNumbers = true;
    // In the flash, where every unit can write it (a job numbering outside it is refused).
    station.State().controls.snAddrText = "0x10001FF0";
    QVERIFY(tarvek::SaveProjectFile(station, dir->File("job.pkv")));
  }

  std::unique_ptr<tarvek::testing::TempDir> dir;
  std::unique_ptr<tarvek::sim::testing::SimProcess> sim;
  std::unique_ptr<tarvek::testing::BoxWatcher> watcher;
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
