// Project files in the window: a load shows the project's chip and puts every restored control
// into the form, so that the next command builds the project's job.
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/window/job_controls_form.h"
#include "app/window/main_window.h"
#include "core/clock.h"
#include "files/project_file.h"
#include "serial/queued_notification_sink.h"
#include "station/project_job.h"
#include "tests/app/window/window_test_support.h"
#include "tests/support/changed_job_controls.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

class ProjectWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void WrittenControlsReadBackTheSame() {
    MainForm form;
    WriteJobControls(form, tarvek::testing::ChangedJobControls());
    QVERIFY(ReadJobControls(form) == tarvek::testing::ChangedJobControls());
    // The boxes that depend on a check box follow it.
    QVERIFY(form.SpinEditNum->isEnabled());
    QVERIFY(!form.SpinEditIn->isEnabled());
    QVERIFY(form.SNEdit1->isEnabled());
    WriteJobControls(form, tarvek::JobControls{});
    QVERIFY(ReadJobControls(form) == tarvek::JobControls{});
    QVERIFY(!form.SpinEditNum->isEnabled());
  }

  void ALoadedProjectShowsItsChipAndControls() {
    using namespace tarvek::testing;
    TempDir dir;
    DriverFileContent driver;
    driver.code = DummyDriverCode(512);
    driver.routines = {{{64, 100}, {164, 96}, {260, 100}, {360, 100}, {460, 100}}};
    std::filesystem::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(driver));

    // The project, saved by a station of its own.
    RecordingOperator op;
    tarvek::QueuedNotificationSink sink;
    tarvek::FixedClock clock;
    {
      tarvek::Station saving({.appDir = dir.path().string(),
                              .devices = {},
                              .driverCopyFolder = dir.path().string(),
                              .op = op,
                              .sink = sink,
                              .clock = clock});
      QVERIFY(saving.SelectChipByName("XMC1302-Q040X0200"));
      std::string data(3000, '\0');
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
      // A binary at the flash start: the offset dialog keeps the address it shows.
      QVERIFY(saving.LoadObjectFile(dir.Write("app.bin", data)));
      saving.State().controls = tarvek::testing::ChangedJobControls();
      QVERIFY(tarvek::SaveProjectFile(saving, dir.File("job.pkv")));
    }

    MainWindow window(dir.path().string(), clock);
    QVERIFY(window.LoadProject(dir.File("job.pkv"), /*cmdProjectGiven=*/true));
    QCOMPARE(window.MCUNameEdit->text(), QStringLiteral("XMC1302-Q040X0200"));
    QVERIFY(ReadJobControls(window) == tarvek::testing::ChangedJobControls());
    QCOMPARE(window.StatusPanels[2]->text(), QStringLiteral("app.bin"));
    // 3000 bytes programmed in whole pages: 0xC00 bytes, 192 rows.
    QCOMPARE(window.HexViewer->model()->rowCount(), 192);
    // The chip change ran once, by the load, not again by the edit's new text.
    QCOMPARE(window.InfoMemo->Lines()
                 .filter(QStringLiteral("Chip \"XMC1302-Q040X0200\" has been selected!"))
                 .size(),
             1);

    // A damaged file changes nothing on the form.
    WriteJobControls(window, tarvek::JobControls{});
    std::string bad = dir.Read("job.pkv");
    bad[500] = static_cast<char>(bad[500] ^ 1);
    QVERIFY(!window.LoadProject(dir.Write("bad.pkv", bad), true));
    QVERIFY(ReadJobControls(window) == tarvek::JobControls{});
  }

  // The count and the increment are longer than what can be typed into their boxes (8 and 4
  // characters): a project's values are shown whole and saved again unchanged.
  void LongCountsAndIncrementsComeBackWhole_data() {
    QTest::addColumn<uint32_t>("count");
    QTest::addColumn<QString>("step");
    QTest::newRow("nine digits, five digits") << 123456789u << "12345";
    QTest::newRow("the largest of both") << 999999999u << "65535";
    QTest::newRow("as typed") << 5000u << "3";
  }
  void LongCountsAndIncrementsComeBackWhole() {
    QFETCH(uint32_t, count);
    QFETCH(QString, step);
    using namespace tarvek::testing;
    TempDir dir;
    WriteProgramFiles(dir);
    RecordingOperator op;
    tarvek::QueuedNotificationSink sink;
    tarvek::FixedClock clock;
    {
      tarvek::Station saving({.appDir = dir.path().string(),
                              .devices = {},
                              .driverCopyFolder = dir.path().string(),
                              .op = op,
                              .sink = sink,
                              .clock = clock});
      QVERIFY(saving.SelectChipByName("XMC1302-Q040X0200"));
      QVERIFY(saving.LoadObjectFile(dir.Write("app.bin", std::string(2000, 'x'))));
      saving.State().controls = ChangedJobControls();
      saving.State().controls.maxProgCount = count;
      saving.State().controls.snStepText = step.toStdString();
      QVERIFY(tarvek::SaveProjectFile(saving, dir.File("job.pkv")));
    }

    MainWindow window(dir.path().string(), clock);
    QVERIFY(window.LoadProject(dir.File("job.pkv"), /*cmdProjectGiven=*/true));
    QCOMPARE(window.SpinEditNum->text(), QString::number(count));
    QCOMPARE(window.GainEdit->text(), step);

    // Saved from the window, as "Save to Project File" does after its dialog; its box is closed.
    const BoxWatcher watcher;
    window.Station().State().controls = ReadJobControls(window);
    QVERIFY(tarvek::SaveProjectFile(window.Station(), dir.File("again.pkv")));
    QCOMPARE(watcher.boxes,
             QStringList{QString::fromStdString("创建Korvat工程文件为：" + dir.File("again.pkv"))});
    const tarvek::ProjectReadResult again = tarvek::ReadProjectFile(dir.File("again.pkv"));
    QCOMPARE(again.code, int{tarvek::kProjectLoaded});
    QCOMPARE(again.job.MaxProgCount, count);
    QCOMPARE(QString::number(again.job.SnStep), step);
  }
};

QTEST_MAIN(ProjectWindowTest)
#include "project_window_test.moc"
