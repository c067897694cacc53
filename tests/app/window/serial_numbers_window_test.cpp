// The serial number page of the window: the number shown advancing after an on-line run on four
// simulated units, the decimal box, and the fixed data dialog writing into the images.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/dialogs/config_sn_dialog.h"
#include "app/views/memory_view_models.h"
#include "app/widgets/radio_group_box.h"
#include "app/window/main_window.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "tests/app/window/window_test_support.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

using tarvek::UnitCommand;

namespace {

constexpr const char* kChip = "XMC1404-F064X0064";

bool HasLine(const InfoLogView& log, const QString& text) {
  for (const QString& line : log.Lines()) {
    if (line.endsWith(text)) return true;
  }
  return false;
}

}  // namespace

class SerialNumbersWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir = std::make_unique<tarvek::testing::TempDir>();
    tarvek::testing::WriteProgramFiles(*dir);
    watcher = std::make_unique<tarvek::testing::BoxWatcher>(
        [](QWidget* box) { return qobject_cast<tarvek::ConfigSnDialog*>(box) != nullptr; });
  }

  void cleanup() {
    watcher.reset();
    sim.reset();
    dir.reset();
  }

  void theNumberShownMovesPastEveryUnitStarted() {
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "4", "--config-dir", dir->path().string()});
    tarvek::FixedClock clock;
    MainWindow window(dir->path().string(), clock);
    window.show();
    tarvek::Station& station = window.Station();
    NumberedJob(window, 4);
    const auto& image = station.State().images->FlashImage;
    const std::vector<uint8_t> before(image.begin(), image.end());
    const auto run = [&](const QString& shown) {
      window.RunCommand(UnitCommand::AutoProgram);
      // Four numbers were handed out as the units started.
      QCOMPARE(window.SNEdit1->text(), shown);
      QTRY_VERIFY_WITH_TIMEOUT(!station.AnyRunning(), 30000);
      for (int unit = 1; unit <= 4; ++unit) {
        QVERIFY2(HasLine(*window.InfoMemo, QStringLiteral("C%1 : 编程操作成功！").arg(unit)),
                 qPrintable(window.InfoMemo->Lines().join('\n')));
      }
      window.InfoMemo->clear();
    };
    run(QStringLiteral("0x00000078"));
    // The next run is shown in decimal.
    window.ChkBoxSNDP->setChecked(true);
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("120"));
    run(QStringLiteral("140"));
    // The image, and so the view, stay as loaded.
    QVERIFY(std::equal(before.begin(), before.end(), image.begin()));
    QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));
  }

  // The records database in the station folder outlives the window: the next window on the same
  // job asks before it hands the same numbers out again, and starts nothing when told No.
  void aNewWindowAsksBeforeNumbersGoOutAgain() {
    sim = std::make_unique<tarvek::sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "2", "--config-dir", dir->path().string()});
    const auto numberedRun = [&](MainWindow& window) {
      NumberedJob(window, 2);
      window.RunCommand(UnitCommand::AutoProgram);
    };
    tarvek::FixedClock clock;
    {
      MainWindow first(dir->path().string(), clock);
      first.show();
      numberedRun(first);
      QTRY_VERIFY_WITH_TIMEOUT(!first.Station().AnyRunning(), 30000);
      QCOMPARE(first.SNEdit1->text(), QStringLiteral("0x0000006e"));
    }
    MainWindow window(dir->path().string(), clock);
    window.show();
    // The watcher closes the question by its frame, which is its No.
    numberedRun(window);
    QTRY_COMPARE(watcher->boxes.size(), 1);
    QVERIFY2(watcher->boxes[0].contains(QStringLiteral("0x0000006e")),
             qPrintable(watcher->boxes[0]));
    QVERIFY(!window.Station().AnyRunning());
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("0x00000064"));

    // Yes goes on from the next free number.
    watcher.reset();
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Yes)->click();
      }
    });
    answer.start();
    window.RunCommand(UnitCommand::AutoProgram);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Station().AnyRunning(), 30000);
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("0x00000078"));
    const auto records = window.Station().State().units.Outcome;
    QCOMPARE(records[0], tarvek::UnitOutcome::kSucceeded);
    QCOMPARE(records[1], tarvek::UnitOutcome::kSucceeded);
  }

  void theDecimalBoxRewritesTheNumber() {
    tarvek::FixedClock clock;
    MainWindow window(dir->path().string(), clock);
    window.SNEdit1->setText(QStringLiteral("0x0000000A"));
    window.ChkBoxSNDP->setChecked(true);
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("10"));
    window.ChkBoxSNDP->setChecked(false);
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("0x0000000a"));
    window.SNEdit1->setText(QStringLiteral("12z"));
    window.ChkBoxSNDP->setChecked(true);
    QTRY_COMPARE(watcher->boxes, QStringList{QStringLiteral("'12z' is not a valid integer value")});
    QCOMPARE(window.SNEdit1->text(), QStringLiteral("12z"));
  }

  void theFixedDataButtonWritesEitherFormatIntoTheMainFlash() {
    tarvek::FixedClock clock;
    MainWindow window(dir->path().string(), clock);
    window.ButtonCfgSN->click();
    QTRY_COMPARE(watcher->boxes, QStringList{QStringLiteral("请先选择芯片并加载数据文件！")});
    watcher->boxes.clear();

    LoadJob(window);
    tarvek::StationState& state = window.Station().State();
    const auto flash = [&state](uint32_t address) {
      return state.images
          ->FlashImage[state.chip.FlashImageOffset + (address - state.chip.FlashStartAddr)];
    };
    struct Case {
      int format;
      const char* data;
      std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{tarvek::ConfigSnDialog::kHexFormat, "12 34 56", {0x12, 0x34, 0x56}},
                          {tarvek::ConfigSnDialog::kTextFormat, "ab", {0x41, 0x42}}};
    for (const Case& c : cases) {
      tarvek::ConfigSnDialog& dialog = window.ConfigSnForm();
      QTimer::singleShot(0, &dialog, [&] {
        QCOMPARE(dialog.AddrEditSN->text(), QStringLiteral("0x10001000"));
        dialog.AddrEditSN->setText(QStringLiteral("0x10002000"));
        dialog.RadioGroupFM->SetItemIndex(c.format);
        dialog.EditDataSN->clear();
        QTest::keyClicks(dialog.EditDataSN, QString::fromLatin1(c.data));
        dialog.BitBtnOK->click();
      });
      window.InfoMemo->clear();
      window.ButtonCfgSN->click();
      for (size_t i = 0; i < c.bytes.size(); ++i)
        QCOMPARE(flash(0x10002000 + static_cast<uint32_t>(i)), c.bytes[i]);
      // The programmed size grows to the data, and the checksums follow.
      QCOMPARE(state.images->PrgDataSize, 0x1100u);
      QVERIFY2(HasLine(*window.InfoMemo, QStringLiteral("芯片有效编程数据大小为：4352Bytes.")),
               qPrintable(window.InfoMemo->Lines().join('\n')));
    }
    QVERIFY2(watcher->boxes.isEmpty(), qPrintable(watcher->boxes.join('\n')));

    // Data outside the flash: refused, and the dialog closes all the same.
    tarvek::ConfigSnDialog& dialog = window.ConfigSnForm();
    QTimer::singleShot(0, &dialog, [&] {
      dialog.AddrEditSN->setText(QStringLiteral("0x10010FFF"));
      dialog.BitBtnOK->click();
    });
    window.ButtonCfgSN->click();
    QTRY_COMPARE(watcher->boxes, QStringList{QStringLiteral("Address is out of Chip Memory!")});
    QVERIFY(!dialog.isVisible());
  }

 private:
  // Once the window has found its `units`: the job loaded and numbered on-line from 0x64 in
  // steps of 5 at 0x10001100.
  void NumberedJob(MainWindow& window, int units) {
    tarvek::Station& station = window.Station();
    QTRY_COMPARE_WITH_TIMEOUT(int{station.State().units.FoundCount}, units, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.StartupTimerActive(), 5000);
    LoadJob(window);
    window.CheckBoxSN->setChecked(true);
    window.ChkBoxPCSN->setChecked(true);
    window.SNEdit1->setText(QStringLiteral("0x00000064"));
    window.GainEdit->setText(QStringLiteral("5"));
    window.AddrEdit->setText(QStringLiteral("0x10001100"));
  }

  // The chip, and 2 KB at the flash start.
  void LoadJob(MainWindow& window) {
    tarvek::StationState& state = window.Station().State();
    QVERIFY(!tarvek::SelectCatalogueChip(state.chip, *state.images, kChip));
    window.ApplyChipName(state.chip.ChipName);
    std::string data(2048, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + 7);
    std::ofstream(dir->File("app.bin"), std::ios::binary) << data;
    QVERIFY(window.Station().LoadObjectFile(dir->File("app.bin")));
    QTRY_VERIFY(!watcher->boxes.isEmpty());  // the offset dialog, closed: the flash start
    watcher->boxes.clear();
  }

  std::unique_ptr<tarvek::testing::TempDir> dir;
  std::unique_ptr<tarvek::sim::testing::SimProcess> sim;
  std::unique_ptr<tarvek::testing::BoxWatcher> watcher;
};

QTEST_MAIN(SerialNumbersWindowTest)
#include "serial_numbers_window_test.moc"
