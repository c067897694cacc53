// The window without programmer units, as the operator drives it: what start-up leaves on
// screen, the chip edit, the commands' refusals, the job built from the controls, the key
// command and the main-flash view after a load. The program folder is a temporary folder whose
// connection settings list no port (or ports that do not exist), so nothing depends on the
// machine's serial adapters.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/chip_select_dialog.h"
#include "app/window/main_window.h"
#include "core/chip_selection.h"
#include "core/clock.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

using tarvek::UnitCommand;

// Sets controls of the form before a command; reads one value of the state after it.
using FormSetting = std::function<void(MainForm&)>;
using StateReading = std::function<qint64(const tarvek::StationState&)>;

// The three metatype declarations let these types travel through the data tables: QTest::addColumn
// and QFETCH accept only types the Qt metatype system knows, and UnitCommand and the two
// std::function aliases are not known to it otherwise.
Q_DECLARE_METATYPE(UnitCommand)
Q_DECLARE_METATYPE(FormSetting)
Q_DECLARE_METATYPE(StateReading)

namespace {

// Only hour, minute and second are filled in, and every other field stays zero. The fixture's
// clock_ is built from At(9, 41, 5), and that time is where Logged's "09:41:05" prefix comes from.
std::tm At(int hour, int minute, int second) {
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// A window line written at the fixed clock's time; an empty text is the blank line.
QString Logged(const QString& text) {
  // The prefix must match clock_, because every line the window writes during a test carries that
  // fixed time. Changing the fixture's clock without changing this string would break every
  // comparison built with Logged.
  return text.isEmpty() ? QString() : QStringLiteral("> 09:41:05 ") + text;
}

// The three refusal texts the command tests expect to find in boxes_. The watcher records a
// message box by its label text, so these must match the window's wording character for character.
const QString kSelectChipFirst = QStringLiteral("请先选择芯片型号！");
const QString kLoadFileFirst = QStringLiteral("请先加载目标文件！");
const QString kConnectDevice = QStringLiteral("请连接好设备！");

// The connection settings: the first line is never read, the section line follows.
std::string ConnectionSettings(const std::vector<std::string>& ports) {
  // For ports {"a", "b"}, the result is "; TarvekIFN\n[Connection]\nTOTDEV=2\nDEV1=a\nDEV2=b\n".
  // Device keys count from 1, while the vector counts from 0.
  std::string text = "; TarvekIFN\n[Connection]\n";
  text += "TOTDEV=" + std::to_string(ports.size()) + "\n";
  for (size_t i = 0; i < ports.size(); ++i) {
    text += "DEV" + std::to_string(i + 1) + "=" + ports[i] + "\n";
  }
  return text;
}

// One Intel HEX record with its check byte.
std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  // The bytes of an Intel HEX record, in order: data length, address high byte, address low byte,
  // record type, then the data itself. The length is cast to one byte, so callers pass at most 16
  // data bytes, as HexFile does.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The sum wraps modulo 256 at each step. The check byte then makes the whole record sum to zero:
  // for the type-4 record 02 00 00 04 10 00 the sum is 0x16, so the check byte is 0x100 - 0x16 =
  // 0xEA. When the sum is 0, the cast turns 0x100 into 0x00.
  uint8_t sum = 0;
  for (const uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(static_cast<uint8_t>(0x100 - sum));
  // Each byte becomes two upper-case hex digits, high nibble first. The type-4 record above
  // therefore reads ":020000041000EA".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = ":";
  for (const uint8_t b : bytes) {
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
  }
  return line + "\n";
}

// A HEX file of `data` at chip address 0x1000xxxx + `offset`.
std::string HexFile(uint16_t offset, const std::vector<uint8_t>& data) {
  // In Intel HEX, an extended linear address record (type 4) carrying 0x1000 sets the upper 16
  // bits of every later data address. The 16-bit offsets below therefore land at 0x1000xxxx, and
  // HexFile(0x1000, ...) starts the data at 0x10001000.
  std::string file = HexRecord(4, 0, {0x10, 0x00});
  // Data is emitted in records of 16 bytes, with the last record shorter when needed. For example,
  // 32 bytes give two records and 2800 bytes give 175 records.
  for (size_t at = 0; at < data.size(); at += 16) {
    const size_t end = std::min(data.size(), at + 16);
    // The record address is truncated to 16 bits, so offset + at must stay below 0x10000. With
    // offset 0x1000 and 2800 bytes, the last record starts at 0x1AE0.
    file += HexRecord(0, static_cast<uint16_t>(offset + at),
                      std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                           data.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  // The type-1 end-of-file record has no data, and its line is ":00000001FF".
  return file + HexRecord(1, 0, {});
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> data(n);
  // The pattern is truncated to a byte: data[0] = 0x21, data[1] = 0x28 and data[31] = 0xFA. The
  // view test reads the first two back as "21" and "28", so a byte placed at the wrong address
  // would show up.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 0x21);
  return data;
}

// Types into a number box that has the focus, as the operator does; the focus stays there.
void TypeInto(NumberBox* box, const QString& text) {
  // The box takes the focus so that the key clicks reach it. The focus is never moved away, so
  // anything the box does only on losing focus has not happened yet when a command reads the typed
  // text.
  box->setFocus();
  // Selecting all first makes the typed text replace the current value instead of being added to
  // it.
  box->selectAll();
  QTest::keyClicks(box, text);
}

}  // namespace

// QtTest calls init before each test slot and cleanup after it, and runs every *_data slot to fill
// the rows of its test. Each test therefore gets a fresh temporary folder and its own window.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startUpDefaults();
  void startUpArrangesBarsForConfiguredUnits_data();
  void startUpArrangesBarsForConfiguredUnits();

  void chipSelectionReportsMemoryMapOnce_data();
  void chipSelectionReportsMemoryMapOnce();
  void chipButton();
  void chipWithDataFlashShowsItsControls();

  void commandPreconditions_data();
  void commandPreconditions();

  void everyControlRunsItsCommand_data();
  void everyControlRunsItsCommand();

  void loadCommands_data();
  void loadCommands();
  void verifyTakesTheFocusFirst();

  void jobFromControls_data();
  void jobFromControls();
  void textThatIsNoIntegerStopsCommand();

  void blankOrReturnRunsAutoProgram_data();
  void blankOrReturnRunsAutoProgram();
  void keysOfModalDialogAreTheirs();

  void mainFlashViewAfterLoad_data();
  void mainFlashViewAfterLoad();

 private:
  // The window on the program folder, shown and active, with the start-up search over.
  void Open();
  // The chip dialog's choice of a catalogue part, applied as the chip edit applies it.
  void SelectChip(const char* part);
  // Opens the chip dialog with the chip button and leaves it by OK or Cancel.
  void ChooseInChipDialog(bool ok);
  // This is the station state behind the window. Tests write into it directly (ObjFileLoaded,
  // UnitCount, UnitConnected) to set up conditions that would otherwise need real hardware or a
  // loaded file.
  tarvek::StationState& State() { return window_->Station().State(); }
  // Returns the information log's lines as currently shown. Most expectations compare a slice of
  // these lines taken after a snapshot.
  QStringList Log() const { return window_->InfoMemo->Lines(); }

  // The temporary folder, created anew in init and destroyed in cleanup only after the window has
  // been reset.
  std::unique_ptr<tarvek::testing::TempDir> dir_;
  QString folder_;
  // The working folder as it was before init changed it. Cleanup restores it so that nothing stays
  // pointed at a deleted folder.
  QString previousCurrent_;
  // With a fixed clock, every logged line carries 09:41:05, so the expected lines can be built
  // with Logged.
  tarvek::FixedClock clock_{At(9, 41, 5)};
  std::unique_ptr<MainWindow> window_;
  // The watcher timer, which fires every 20 ms. It closes whatever modal widget is active so that
  // a box or dialog cannot block a test.
  QTimer boxWatch_;
  // Each closed box is recorded here, by its message text or by its window title. Tests compare
  // this list against the boxes they expect, usually expecting none.
  QStringList boxes_;
};

// The fixture writes, before each test, the files the window reads at start-up: a flash driver
// under KorvatDRVs, a firmware file and connection settings.
void MainWindowTest::init() {
  using namespace tarvek::testing;
  dir_ = std::make_unique<TempDir>();
  folder_ = QString::fromStdString(dir_->path().string());
  // The window writes the decoded flash driver into its working folder.
  previousCurrent_ = QDir::currentPath();
  QDir::setCurrent(folder_);

  DriverFileContent driver;
  driver.code = DummyDriverCode(512);
  driver.routines = {{{64, 100}, {164, 60}, {224, 120}, {344, 100}, {444, 60}}};
  std::filesystem::create_directories(dir_->path() / "KorvatDRVs");
  WriteBytes(dir_->File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(driver));
  FirmwareFileContent firmware;
  firmware.version = "V1.0";
  firmware.payload = DummyFirmwarePayload(0x1400);
  WriteBytes(dir_->File("ZentroInfin.FWR"), FirmwareFile(firmware));
  // TOTDEV=0 means that by default no unit is configured and no port is searched.
  // startUpArrangesBarsForConfiguredUnits overwrites this file before it builds its window.
  dir_->Write("ConfigZpg.ini", ConnectionSettings({}));

  // A box nobody answers would stop the test: each one is noted and closed.
  boxes_.clear();
  boxWatch_.setInterval(20);
  // boxWatch_ is a member that outlives each test while init runs before every test. Without this
  // disconnect, each test would add another handler, and every box would be recorded more than
  // once.
  boxWatch_.disconnect();
  connect(&boxWatch_, &QTimer::timeout, this, [this] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      // QMessageBox names its text label qt_msgbox_label. Other dialogs, such as file dialogs and
      // the address or offset dialog, have no such label, so their window title is recorded
      // instead; loadCommands and everyControlRunsItsCommand expect those titles.
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      boxes_ << (label != nullptr ? label->text() : box->windowTitle());
      // Closing a QDialog rejects it. This is how the tests exercise the cancel path of file
      // dialogs and of the offset dialog.
      box->close();
    }
  });
  boxWatch_.start();
}

// The teardown order matters. The window is reset first, while its folder still exists and is
// still the working folder. Only then is the old working folder restored and the temporary folder
// removed.
void MainWindowTest::cleanup() {
  window_.reset();
  boxWatch_.stop();
  QDir::setCurrent(previousCurrent_);
  dir_.reset();
}

// Opens the window and waits for two things. First it waits for the window to become active, so
// that synthesized keys reach it. Then it waits, for up to 5 s, until the start-up timer stops, so
// the search's log lines and boxes are finished before a test takes its snapshot of Log() or
// boxes_.
void MainWindowTest::Open() {
  window_ = std::make_unique<MainWindow>(dir_->path().string(), clock_);
  window_->show();
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  QTRY_VERIFY_WITH_TIMEOUT(!window_->Station().StartupTimerActive(), 5000);
}

void MainWindowTest::SelectChip(const char* part) {
  // A false result from SelectCatalogueChip counts as success here. The call fills State().chip
  // and the memory images for the named part.
  QVERIFY(!tarvek::SelectCatalogueChip(State().chip, *State().images, part));
  // This runs the chip edit's apply step directly. Applying the name the edit already shows
  // changes nothing, as chipSelectionReportsMemoryMapOnce checks.
  window_->ApplyChipName(State().chip.ChipName);
}

// ---- start-up

void MainWindowTest::startUpDefaults() {
  // Without the firmware file, start-up logs the missing file and shows a box about it. The
  // expected text includes the folder path.
  std::filesystem::remove(dir_->File("ZentroInfin.FWR"));
  // This file is written before the window is built, and the check further down shows that
  // start-up deletes it.
  dir_->Write("ResDW.Txt", "Download Success");
  // The window is constructed but not yet shown, so its controls can be disturbed before the first
  // show resets them.
  window_ = std::make_unique<MainWindow>(dir_->path().string(), clock_);
  MainWindow& w = *window_;
  // Whatever the controls held before, the first showing sets them.
  w.PageControlSet->setCurrentWidget(w.TabSheetSN);
  w.ViewPageCtrl->setCurrentWidget(w.TabSheetFlash);
  w.MCUNameEdit->setText(QStringLiteral("XMC1100-T016F0008"));
  w.RadioGrpRST->SetItems({QStringLiteral("a"), QStringLiteral("b")});
  w.StatusPanels[0]->clear();
  w.ShowEepControls(true);
  w.show();

  // The greeting, then the missing firmware file in the log and in a box.
  const QString missing =
      QStringLiteral("文件\"%1/ZentroInfin.FWR\"没有找到，请确认！").arg(folder_);
  // The log holds exactly the greeting and the missing-file line. With no port configured, the
  // start-up search adds nothing.
  QCOMPARE(Log(), (QStringList{Logged(QStringLiteral("Hello ZentroVuzU-MAR User! ------ ")),
                               Logged(missing)}));
  // The box carries the same text as the log line, without the time prefix.
  QCOMPARE(boxes_, QStringList{missing});
  QVERIFY(!State().firmware.FirmwareFilePresent);
  QVERIFY(!std::filesystem::exists(dir_->File("ResDW.Txt")));

  QCOMPARE(w.MCUNameEdit->text(), QStringLiteral("请选择目标MCU的型号..."));
  QVERIFY(!w.ViewPageCtrl->isTabVisible(w.ViewPageCtrl->indexOf(w.TabSheetEEP)));
  QVERIFY(!w.ChkBoxErsEEP->isVisibleTo(&w));
  QVERIFY(!w.ChkBoxPrgEEP->isVisibleTo(&w));
  QCOMPARE(w.ViewPageCtrl->currentWidget(), w.ChipSett);
  QCOMPARE(w.PageControlSet->currentWidget(), w.TabSheetCP);
  QCOMPARE(w.RadioGrpRST->Items(),
           (QStringList{QStringLiteral("输出常低电平"), QStringLiteral("关闭输出(高阻)"),
                        QStringLiteral("输出复位后关闭")}));
  QCOMPARE(w.RadioGrpRST->ItemIndex(), 0);
  QCOMPARE(w.RadioGpVolt->ItemIndex(), 1);
  QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral("文件校验和："));
  QCOMPARE(w.StatusPanels[1]->text(), QStringLiteral("芯片校验和："));
  // Before any load, the main-flash view has no rows at all.
  QCOMPARE(w.HexViewer->model()->rowCount(), 0);

  // No port listed: no unit, one bar.
  QCOMPARE(State().link->UnitCount, 0);
  // isVisibleTo(&w) tests visibility relative to the window, so the result does not depend on the
  // window actually being on screen.
  QVERIFY(w.Gauge1->isVisibleTo(&w));
  QVERIFY(!w.Gauge2->isVisibleTo(&w));

  // Nothing chosen yet: blank images, no option data.
  const tarvek::MemoryImages& images = *State().images;
  QVERIFY(!State().chip.ChipSelected);
  QVERIFY(!State().chip.ObjFileLoaded);
  // Before any chip is chosen, the flash image is filled with 0xFF and the option data with 0x00.
  QVERIFY(std::all_of(images.FlashImage.begin(), images.FlashImage.end(),
                      [](uint8_t b) { return b == 0xFF; }));
  QVERIFY(std::all_of(images.ChipOptionData.begin(), images.ChipOptionData.end(),
                      [](uint8_t b) { return b == 0x00; }));
}

// Each row gives the number of ports configured, the number of progress bars that must then be
// visible, and the height of the information log.
void MainWindowTest::startUpArrangesBarsForConfiguredUnits_data() {
  QTest::addColumn<int>("units");
  QTest::addColumn<int>("bars");
  QTest::addColumn<int>("logHeight");
  // Zero units and one unit both show a single bar and a log 436 high. From three units on, the
  // bar count rises and the log shrinks to make room for the bars.
  QTest::newRow("no port") << 0 << 1 << 436;
  QTest::newRow("one unit") << 1 << 1 << 436;
  QTest::newRow("three units") << 3 << 4 << 376;
  QTest::newRow("five units") << 5 << 8 << 300;
  QTest::newRow("ten units") << 10 << 10 << 262;
}

void MainWindowTest::startUpArrangesBarsForConfiguredUnits() {
  QFETCH(int, units);
  QFETCH(int, bars);
  QFETCH(int, logHeight);
  std::vector<std::string> ports;
  // Each port is a path inside the temporary folder that does not exist. Every open therefore
  // fails with the same error on any machine.
  for (int unit = 1; unit <= units; ++unit) {
    ports.push_back(dir_->File("no-such-port" + std::to_string(unit)));
  }
  dir_->Write("ConfigZpg.ini", ConnectionSettings(ports));
  window_ = std::make_unique<MainWindow>(dir_->path().string(), clock_);
  window_->show();
  MainWindow& w = *window_;

  // The unit count and the port combo box both follow TOTDEV, whether or not any port opens.
  QCOMPARE(State().link->UnitCount, units);
  QCOMPARE(w.ComboBoxCOM->count(), units);
  // All ten bars are checked, and exactly the first `bars` of them must be visible. For three
  // units, Gauge1 to Gauge4 are shown and Gauge5 to Gauge10 are hidden.
  for (int bar = 0; bar < 10; ++bar) {
    QVERIFY2(w.Gauges[static_cast<size_t>(bar)]->isVisibleTo(&w) == (bar < bars),
             qPrintable(QStringLiteral("Gauge%1").arg(bar + 1)));
  }
  // The log's height is compared exactly, for example 376 with four bars and 262 with ten.
  QCOMPARE(w.InfoMemo->height(), logHeight);

  // The start-up search reports every port that does not open in the log, under its unit, and
  // goes on; the panel ends with the count of units found.
  if (units > 0) {
    // The search runs on timers, so this assertion polls for up to 5 s. With none of the three
    // ports opening, the panel ends with the count 0/3.
    QTRY_COMPARE_WITH_TIMEOUT(w.InfoPanel->text(),
                              QStringLiteral("未找到设备！  (找到 0/%1)").arg(units), 5000);
    const QStringList log = Log();
    for (int unit = 1; unit <= units; ++unit) {
      // The expected line for each unit, for example " C2 : Error opening serial
      // port:<folder>/no-such-port2 (No such file or directory)". endsWith is used because the
      // time prefix comes before it.
      const QString line = QStringLiteral(
                               " C%1 : Error opening serial port:%2 (No such file or "
                               "directory)")
                               .arg(unit)
                               .arg(QString::fromStdString(ports[static_cast<size_t>(unit - 1)]));
      QVERIFY2(
          std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.endsWith(line); }),
          qPrintable(line));
    }
    // A port that fails to open is reported only in the log, never in a box.
    QCOMPARE(boxes_, QStringList{});
  } else {
    // With no port there is nothing to search, so the test only waits for the start-up timer to
    // finish.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Station().StartupTimerActive(), 5000);
    QCOMPARE(boxes_, QStringList{});
  }
}

// ---- chip edit

void MainWindowTest::chipSelectionReportsMemoryMapOnce_data() {
  QTest::addColumn<QString>("part");
  QTest::addColumn<int>("flashSize");
  QTest::addColumn<QString>("flashEnd");
  // The expected end address is 0x10001000 + size - 1. For 8192 = 0x2000 bytes this gives
  // 0x10002fff, and for 204800 = 0x32000 bytes it gives 0x10032fff.
  QTest::newRow("8 KB") << QStringLiteral("XMC1100-T016F0008") << 8192
                        << QStringLiteral("0x10002fff");
  QTest::newRow("64 KB") << QStringLiteral("XMC1404-F064X0064") << 65536
                         << QStringLiteral("0x10010fff");
  QTest::newRow("200 KB") << QStringLiteral("XMC1302-Q040X0200") << 204800
                          << QStringLiteral("0x10032fff");
}

void MainWindowTest::chipSelectionReportsMemoryMapOnce() {
  QFETCH(QString, part);
  QFETCH(int, flashSize);
  QFETCH(QString, flashEnd);
  Open();
  MainWindow& w = *window_;
  // The voltage choice is set to index 1 on purpose. Selecting a chip resets it to 0, and the
  // check below shows that reset.
  w.RadioGpVolt->SetItemIndex(1);
  const QStringList before = Log();

  SelectChip(part.toLatin1().constData());
  QCOMPARE(w.MCUNameEdit->text(), part);
  const QString sizes = QStringLiteral("Main Flash= %1Byte, EEP= 0Bytes").arg(flashSize);
  // Exactly six lines are added: the selection, the sizes, a blank line, and then the flash size,
  // the start address and the end address.
  QCOMPARE(Log().mid(before.size()),
           (QStringList{
               Logged(QStringLiteral("Chip \"%1\" has been selected!").arg(part)),
               Logged(sizes),
               QString(),
               Logged(QStringLiteral("目标芯片Main Flash大小   = %1Bytes.").arg(flashSize)),
               Logged(QStringLiteral("目标芯片Main Flash首地址 = 0x10001000.")),
               Logged(QStringLiteral("目标芯片Main Flash尾地址 = %1.").arg(flashEnd)),
           }));
  QCOMPARE(w.DpCpInfX->text(), QStringLiteral("Main Flash= %1Bytes, No EEP.").arg(flashSize));
  QCOMPARE(w.RadioGpVolt->ItemIndex(), 0);
  QVERIFY(!w.ChkBoxErsEEP->isVisibleTo(&w));
  QVERIFY(!w.ChkBoxPrgEEP->isVisibleTo(&w));
  QVERIFY(!w.ViewPageCtrl->isTabVisible(w.ViewPageCtrl->indexOf(w.TabSheetEEP)));
  // Selecting a chip loads its flash driver from the KorvatDRVs file written in init.
  QVERIFY(State().driver.DriverSize > 0);
  QCOMPARE(boxes_, QStringList{});

  // The same part again: the edit does not change, so nothing is applied or logged.
  const int lines = w.InfoMemo->LineCount();
  // The voltage index is moved back to 1. Its staying at 1 proves that the repeated selection
  // applied nothing.
  w.RadioGpVolt->SetItemIndex(1);
  SelectChip(part.toLatin1().constData());
  QCOMPARE(w.InfoMemo->LineCount(), lines);
  QCOMPARE(w.RadioGpVolt->ItemIndex(), 1);
}

// Opens the chip dialog and answers it with OK or Cancel. This requires the watcher to be paused
// and a timer that fires inside the dialog's own event loop.
void MainWindowTest::ChooseInChipDialog(bool ok) {
  // If the watcher kept running, it could close the chip dialog before the lambda below gets hold
  // of it.
  boxWatch_.stop();
  // The zero-delay timer fires only once the click below has entered the dialog's modal event
  // loop. At that point the dialog is the active modal widget.
  QTimer::singleShot(0, this, [this, ok] {
    auto* dialog = qobject_cast<tarvek::ChipSelectDialog*>(QApplication::activeModalWidget());
    // Restarted before the answer is given, so any box raised while the choice is applied is still
    // closed and recorded.
    boxWatch_.start();
    QVERIFY(dialog != nullptr);
    (ok ? dialog->BitBtnOK : dialog->BitBtnCancel)->click();
  });
  // The click returns only after the dialog has closed.
  window_->DevButton->click();
  // Restarted here as well, in case the lambda stopped early on a failed check and never reached
  // its own start call.
  boxWatch_.start();
}

void MainWindowTest::chipButton() {
  Open();
  MainWindow& w = *window_;
  const QStringList started = Log();

  // Cancelled before any chip was chosen: the edit shows the empty name, nothing is applied.
  ChooseInChipDialog(false);
  QCOMPARE(w.MCUNameEdit->text(), QString());
  QCOMPARE(Log(), started);
  // The sizes label still shows its initial placeholder, because no chip has been applied.
  QCOMPARE(w.DpCpInfX->text(), QStringLiteral("xxxxKB"));

  // OK at once chooses the first part of the first series.
  ChooseInChipDialog(true);
  QCOMPARE(w.MCUNameEdit->text(), QStringLiteral("XMC1100-T016F0008"));
  QCOMPARE(Log().value(started.size()),
           Logged(QStringLiteral("Chip \"XMC1100-T016F0008\" has been selected!")));
  QCOMPARE(w.DpCpInfX->text(), QStringLiteral("Main Flash= 8192Bytes, No EEP."));

  // Cancelled then: the name stays and nothing is logged again.
  const int lines = w.InfoMemo->LineCount();
  ChooseInChipDialog(false);
  QCOMPARE(w.MCUNameEdit->text(), QStringLiteral("XMC1100-T016F0008"));
  QCOMPARE(w.InfoMemo->LineCount(), lines);
  QCOMPARE(boxes_, QStringList{});
}

void MainWindowTest::chipWithDataFlashShowsItsControls() {
  Open();
  MainWindow& w = *window_;
  // Collects seven visibility flags in a fixed order: the two checkboxes, four actions and the
  // data-flash tab. The result is compared against `none` and `all`.
  const auto eepShown = [&w] {
    const bool tab = w.ViewPageCtrl->isTabVisible(w.ViewPageCtrl->indexOf(w.TabSheetEEP));
    const QList<bool> shown{w.ChkBoxErsEEP->isVisibleTo(&w),
                            w.ChkBoxPrgEEP->isVisibleTo(&w),
                            w.ReadEEPMemory1->isVisible(),
                            w.LoadEepDataFile1->isVisible(),
                            w.WriteEepDataMemory1->isVisible(),
                            w.SaveEepDatatoFile1->isVisible(),
                            tab};
    return shown;
  };
  const QList<bool> none(7, false);
  const QList<bool> all(7, true);

  // A chip with data flash, as a project describes one.
  tarvek::ChipDescriptor& chip = State().chip;
  QVERIFY(!tarvek::SelectCatalogueChip(chip, *State().images, "XMC1402-Q040X0032"));
  // The data-flash fields are set by hand on top of the catalogue part. 4096 bytes is 0x1000, so
  // the block runs from 0x10E00000 to 0x10E00FFF.
  chip.EepSize = 4096;
  chip.EepStartAddr = 0x10E00000;
  chip.EepEndAddr = 0x10E00FFF;
  const QStringList before = Log();
  // The name is applied only after the data-flash fields are set, so that the report and the
  // controls take the block into account.
  w.ApplyChipName(chip.ChipName);
  QCOMPARE(eepShown(), all);
  const QString sizes = QStringLiteral("Main Flash= 32768Byte, EEP= 4096Bytes");
  QCOMPARE(w.DpCpInfX->text(), sizes);
  // Nine lines are added. After the six main-flash lines come a blank line and the data-flash
  // start and end addresses, printed in lower-case hex.
  QCOMPARE(Log().mid(before.size()),
           (QStringList{
               Logged(QStringLiteral("Chip \"XMC1402-Q040X0032\" has been selected!")),
               Logged(sizes),
               QString(),
               Logged(QStringLiteral("目标芯片Main Flash大小   = 32768Bytes.")),
               Logged(QStringLiteral("目标芯片Main Flash首地址 = 0x10001000.")),
               Logged(QStringLiteral("目标芯片Main Flash尾地址 = 0x10008fff.")),
               QString(),
               Logged(QStringLiteral("目标芯片EEP Data首地址 = 0x10e00000.")),
               Logged(QStringLiteral("目标芯片EEP Data尾地址 = 0x10e00fff.")),
           }));

  // A catalogue chip has none: the controls go again.
  SelectChip("XMC1100-T016F0008");
  // Switching to a catalogue part, which has no data flash, hides all seven controls again.
  QCOMPARE(eepShown(), none);
  QCOMPARE(boxes_, QStringList{});
}

// ---- commands

void MainWindowTest::commandPreconditions_data() {
  // The columns are: the command; whether a chip is selected; whether data counts as loaded; the
  // box expected (empty for none); whether the job is built from the controls; and whether a blank
  // line is logged.
  QTest::addColumn<UnitCommand>("command");
  QTest::addColumn<bool>("chip");
  QTest::addColumn<bool>("data");
  QTest::addColumn<QString>("box");
  QTest::addColumn<bool>("built");
  QTest::addColumn<bool>("blankLine");

  // The flags are per command. needsData means it is refused without loaded data. firstUnit means
  // it is refused unless the first unit is connected. buildsBeforeConnectionTest means the job is
  // built from the controls before that refusal, which shows in ChipInDelay.
  struct Command {
    const char* name;
    UnitCommand command;
    bool needsData;
    bool firstUnit;
    bool buildsBeforeConnectionTest;
  };
  const Command commands[] = {
      {"Download", UnitCommand::Download, true, false, false},
      {"Auto Program", UnitCommand::AutoProgram, true, false, false},
      {"Blank Check", UnitCommand::BlankCheck, false, false, false},
      {"Erase", UnitCommand::Erase, false, false, false},
      {"Program", UnitCommand::Program, true, false, false},
      {"Verify", UnitCommand::Verify, true, false, false},
      {"Write BMI", UnitCommand::WriteBmi, false, false, false},
      {"Write EEP", UnitCommand::WriteEep, true, false, false},
      {"Read Main", UnitCommand::ReadMain, false, true, true},
      {"Read EEP", UnitCommand::ReadEep, false, true, true},
      {"Read BMI", UnitCommand::ReadBmi, false, true, true},
      {"Read Checksum", UnitCommand::ReadChecksum, false, true, true},
      {"Read Chip Info", UnitCommand::ReadChipInfo, false, true, false},
      {"Read Address", UnitCommand::ReadAddress, false, true, false},
  };
  // Each command gets three rows (no chip; chip without data; chip with data), so the fourteen
  // commands give 42 rows.
  for (const Command& c : commands) {
    // Without a chip, every command is refused with the select-chip box. Nothing is built and no
    // line is logged.
    QTest::addRow("%s, no chip", c.name)
        << c.command << false << false << kSelectChipFirst << false << false;
    for (const bool data : {false, true}) {
      const char* state = data ? "chip and data" : "chip, no data";
      if (c.firstUnit) {
        // The first unit is not connected, whatever the others are.
        QTest::addRow("%s, %s", c.name, state)
            << c.command << true << data << kConnectDevice << c.buildsBeforeConnectionTest << false;
      } else if (c.needsData && !data) {
        // A command that needs data but has none is refused with the load-file box, before the job
        // is built.
        QTest::addRow("%s, %s", c.name, state)
            << c.command << true << data << kLoadFileFirst << false << false;
      } else {
        // It starts, on no unit: none is connected.
        QTest::addRow("%s, %s", c.name, state) << c.command << true << data << QString() << true
                                               << (c.command != UnitCommand::WriteEep);
      }
    }
  }
}

void MainWindowTest::commandPreconditions() {
  QFETCH(UnitCommand, command);
  QFETCH(bool, chip);
  QFETCH(bool, data);
  QFETCH(QString, box);
  QFETCH(bool, built);
  QFETCH(bool, blankLine);
  Open();
  MainWindow& w = *window_;
  // Selecting a chip here leaves no loaded data. ObjFileLoaded is then set from the row's `data`
  // value.
  if (chip) SelectChip("XMC1100-T016F0064");
  State().chip.ObjFileLoaded = data;
  // Only the second unit is marked connected, and UnitCount stays 0 from the settings file.
  // Commands bound to the first unit must still refuse.
  State().link->UnitConnected[1] = 1;
  // A settle time the job would show once built from the controls.
  w.SpinEditIn->setText(QStringLiteral("900"));
  // The flash page is selected beforehand, so the last check can see whether the command switched
  // to ChipSett.
  w.ViewPageCtrl->setCurrentWidget(w.TabSheetFlash);
  const QStringList before = Log();
  // Clearing here leaves in boxes_ only what the command itself raises.
  boxes_.clear();

  // The command is run directly, without going through a button, a menu or a key.
  w.RunCommand(command);

  QCOMPARE(boxes_, box.isEmpty() ? QStringList{} : QStringList{box});
  QCOMPARE(int{State().job.ChipInDelay}, built ? 30 : 17);
  // Every command that starts logs one blank line, except Write EEP, which logs none.
  QCOMPARE(Log(), blankLine ? before + QStringList{QString()} : before);
  // No unit is counted, so even a command that starts leaves every Started flag false.
  QVERIFY(std::none_of(w.Station().Started().begin(), w.Station().Started().end(),
                       [](bool started) { return started; }));
  // Every command shows the operating page, but the data-flash read.
  QCOMPARE(w.ViewPageCtrl->currentWidget(),
           command == UnitCommand::ReadEep ? w.TabSheetFlash : w.ChipSett);
}

// Each row pairs a way of triggering a command with the log line it must produce and the dialogs
// it must ask.
void MainWindowTest::everyControlRunsItsCommand_data() {
  QTest::addColumn<FormSetting>("activate");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("asked");
  // These helpers turn a pointer-to-member into a FormSetting that clicks that button or triggers
  // that action. The window is passed in as its MainForm.
  const auto button = [](QToolButton* MainForm::*control) {
    return FormSetting([control](MainForm& f) { (f.*control)->click(); });
  };
  const auto menu = [](QAction* MainForm::*item) {
    return FormSetting([item](MainForm& f) { (f.*item)->trigger(); });
  };
  // The key is sent to the form itself, not to any child. Ctrl+O, for example, is split back into
  // Qt::Key_O plus the Ctrl modifier.
  const auto key = [](QKeyCombination combination) {
    return FormSetting([combination](MainForm& f) {
      QTest::keyClick(&f, combination.key(), combination.keyboardModifiers());
    });
  };
  // Unit commands prefix their line with the unit, "C1 : ", for the single unit the test sets up.
  const auto unitLine = [](const char* text) {
    return Logged(QStringLiteral("C1 : ") + QString::fromUtf8(text));
  };
  const QString download = unitLine("开始下载芯片数据......");
  const QString autoProgram = unitLine("开始自动编程，执行芯片查空......");
  const QString blankCheck = unitLine("开始芯片查空......");
  const QString erase = unitLine("执行芯片擦除......");
  const QString program = unitLine("开始Main Flash编程......");
  const QString verify = unitLine("开始Main Flash数据校验......");
  const QString writeBmi = unitLine("写芯片BMI Data......");
  const QString readMain = unitLine("读取芯片Main Flash Data......");
  const QString readBmi = unitLine("读取芯片BMI Data ......");

  QTest::newRow("button Download")
      << button(&MainForm::SpdBtnDownLoad) << download << QStringList{};
  QTest::newRow("menu Download") << menu(&MainForm::MenuDownload) << download << QStringList{};
  QTest::newRow("F4") << key(Qt::Key_F4) << download << QStringList{};
  QTest::newRow("button Auto") << button(&MainForm::AutoSpdBtn) << autoProgram << QStringList{};
  QTest::newRow("menu Auto Program")
      << menu(&MainForm::MenuAutoProgram) << autoProgram << QStringList{};
  QTest::newRow("F5") << key(Qt::Key_F5) << autoProgram << QStringList{};
  QTest::newRow("button Blank Check")
      << button(&MainForm::SpdBtnBlankChk) << blankCheck << QStringList{};
  QTest::newRow("menu Blank Check")
      << menu(&MainForm::MenuBlankCheck) << blankCheck << QStringList{};
  QTest::newRow("F7") << key(Qt::Key_F7) << blankCheck << QStringList{};
  QTest::newRow("button Erase") << button(&MainForm::SpdBtnErase) << erase << QStringList{};
  QTest::newRow("menu Erase Chip") << menu(&MainForm::MenuEraseChip) << erase << QStringList{};
  QTest::newRow("F8") << key(Qt::Key_F8) << erase << QStringList{};
  QTest::newRow("button Program") << button(&MainForm::SpdBtnProg) << program << QStringList{};
  QTest::newRow("menu Programming") << menu(&MainForm::MenuProgramming) << program << QStringList{};
  QTest::newRow("F9") << key(Qt::Key_F9) << program << QStringList{};
  QTest::newRow("button Verify") << button(&MainForm::SpdBtnVerify) << verify << QStringList{};
  QTest::newRow("menu Verification")
      << menu(&MainForm::MenuVerification) << verify << QStringList{};
  QTest::newRow("F10") << key(Qt::Key_F10) << verify << QStringList{};
  QTest::newRow("button Write BMI") << button(&MainForm::SpdBtnWrtOPB) << writeBmi << QStringList{};
  QTest::newRow("menu Write Option Byte")
      << menu(&MainForm::MenuWriteOptionByte) << writeBmi << QStringList{};
  QTest::newRow("F11") << key(Qt::Key_F11) << writeBmi << QStringList{};
  QTest::newRow("menu Write EEP Memory")
      << menu(&MainForm::WriteEepDataMemory1) << unitLine("开始EEP数据编程......") << QStringList{};
  QTest::newRow("menu Read Main Memory")
      << menu(&MainForm::MenuReadMainMemory) << readMain << QStringList{};
  QTest::newRow("F12") << key(Qt::Key_F12) << readMain << QStringList{};
  QTest::newRow("menu Read EEP Data Memory")
      << menu(&MainForm::ReadEEPMemory1) << unitLine("读取芯片EEP Data......") << QStringList{};
  QTest::newRow("menu Read Chip Option Setting")
      << menu(&MainForm::MenuReadChipOptionSetting) << readBmi << QStringList{};
  QTest::newRow("Ctrl+O") << key(Qt::CTRL | Qt::Key_O) << readBmi << QStringList{};
  QTest::newRow("menu Read Chip CheckSum") << menu(&MainForm::MenuReadChipCheckSum)
                                           << unitLine("读取芯片校验和数据......") << QStringList{};
  // The chip-information line carries no unit prefix, unlike the unit commands above.
  const QString chipInfo = Logged(QStringLiteral("读取芯片信息数据......"));
  QTest::newRow("menu Read Chip Information")
      << menu(&MainForm::MenuReadChipInformation) << chipInfo << QStringList{};
  QTest::newRow("Ctrl+I") << key(Qt::CTRL | Qt::Key_I) << chipInfo << QStringList{};
  // The address dialog asks first; closed by its frame, the read goes on.
  QTest::newRow("menu Read Specific Address")
      << menu(&MainForm::MenuReadSpecificAddress) << QString()
      << QStringList{QStringLiteral("Specify Read Address")};
}

void MainWindowTest::everyControlRunsItsCommand() {
  QFETCH(FormSetting, activate);
  QFETCH(QString, line);
  QFETCH(QStringList, asked);
  Open();
  MainWindow& w = *window_;
  SelectChip("XMC1100-T016F0032");
  State().chip.ObjFileLoaded = true;
  // One unit, taken as connected: the command's starter reports on it.
  State().link->UnitCount = 1;
  State().link->UnitConnected[0] = 1;

  // Triggers the command through the row's button, menu item or key.
  activate(w);

  // An empty line means the row does not check the log. On failure, the whole log is printed.
  if (!line.isEmpty()) QVERIFY2(Log().contains(line), qPrintable(Log().join('\n')));
  QVERIFY(w.Station().Started()[0]);
  // No box is expected, except for the read-address row, which records its dialog's title.
  QCOMPARE(boxes_, asked);
}

void MainWindowTest::loadCommands_data() {
  QTest::addColumn<FormSetting>("activate");
  QTest::addColumn<QString>("dialog");
  const auto button = [](QToolButton* MainForm::*control) {
    return FormSetting([control](MainForm& f) { (f.*control)->click(); });
  };
  const auto menu = [](QAction* MainForm::*item) {
    return FormSetting([item](MainForm& f) { (f.*item)->trigger(); });
  };
  const QString load = QStringLiteral("Load Object File");
  const QString eep = QStringLiteral("Load EEP Data File");
  // Every load control must first demand a chip and then, with a chip, open a file dialog under
  // the given title.
  QTest::newRow("button Load") << button(&MainForm::SpdBtnOpen) << load;
  QTest::newRow("menu Load Object File") << menu(&MainForm::MenuLoadObjectFile) << load;
  QTest::newRow("button Load more")
      << button(&MainForm::SpdBtnLoadMore) << QStringLiteral("Load More Object Files");
  QTest::newRow("menu Load EEP Data File") << menu(&MainForm::LoadEepDataFile1) << eep;
  QTest::newRow("data-flash view's Load File") << menu(&MainForm::EEPDataViewLoadFile) << eep;
}

void MainWindowTest::loadCommands() {
  QFETCH(FormSetting, activate);
  QFETCH(QString, dialog);
  Open();
  MainWindow& w = *window_;

  // No chip: refused before the file is asked for.
  activate(w);
  // Without a chip, the refusal box is the only one shown, and no file dialog opens.
  QCOMPARE(boxes_, QStringList{kSelectChipFirst});

  // With a chip the file is asked for; cancelled, nothing is loaded.
  SelectChip("XMC1100-T016F0032");
  boxes_.clear();
  const QStringList before = Log();
  activate(w);
  // The file dialog was closed by the watcher, which counts as a cancel. It is recorded by its
  // title.
  QCOMPARE(boxes_, QStringList{dialog});
  // A cancelled load neither logs a line nor marks data as loaded.
  QCOMPARE(Log(), before);
  QVERIFY(!State().chip.ObjFileLoaded);
}

void MainWindowTest::verifyTakesTheFocusFirst() {
  Open();
  MainWindow& w = *window_;
  SelectChip("XMC1100-T016F0032");
  State().chip.ObjFileLoaded = true;
  w.PageControlSet->setCurrentWidget(w.TabSheetCP);
  // 1530 is above the box's range, and the box keeps the focus after typing.
  TypeInto(w.SpinEditIn, QStringLiteral("1530"));
  QVERIFY(w.SpinEditIn->hasFocus());

  // A real mouse click, unlike RunCommand, goes through the button's focus handling.
  QTest::mouseClick(w.SpdBtnVerify, Qt::LeftButton);

  // The focus leaves the box for the tool bar before the job is built: the box keeps its range.
  QVERIFY(!w.SpinEditIn->hasFocus());
  QCOMPARE(QApplication::focusWidget(), w.PanelBtns);
  // Once the focus moved to PanelBtns, the box limited 1530 to 1500. The job was then built from
  // 1500, giving ChipInDelay 50.
  QCOMPARE(w.SpinEditIn->value(), 1500);
  QCOMPARE(int{State().job.ChipInDelay}, 50);
}

// ---- the job from the controls

void MainWindowTest::jobFromControls_data() {
  QTest::addColumn<FormSetting>("set");
  QTest::addColumn<StateReading>("read");
  QTest::addColumn<qint64>("expected");

  // Leaves the controls as the first showing and the chip selection set them.
  const FormSetting asShown = [](MainForm&) {};
  // Reads one byte of ChipCfg as the row's value.
  const auto cfg = [](size_t byte) {
    return StateReading([byte](const tarvek::StationState& s) { return s.chip.ChipCfg[byte]; });
  };
  const StateReading chipIn = [](const tarvek::StationState& s) { return s.job.ChipInDelay; };
  const StateReading chipOut = [](const tarvek::StationState& s) { return s.job.ChipOutDelay; };
  const StateReading powerDown = [](const tarvek::StationState& s) { return s.job.PowerDownDelay; };
  const StateReading runTime = [](const tarvek::StationState& s) { return s.job.RunTime; };
  const StateReading snFlags = [](const tarvek::StationState& s) { return s.job.SnFlags; };

  // With ChkBoxVDD checked, as it is at start, bit 0x80 of ChipCfg[2] is clear. Unchecking it sets
  // the bit.
  QTest::newRow("power off after programming")
      << asShown << StateReading([](const auto& s) { return s.chip.ChipCfg[2] & 0x80; })
      << qint64{0};
  QTest::newRow("power stays on") << FormSetting([](MainForm& f) {
    f.ChkBoxVDD->setChecked(false);
  }) << StateReading([](const auto& s) { return s.chip.ChipCfg[2] & 0x80; })
                                  << qint64{0x80};
  // The byte combines a base with flags: 0x17 plus 0x28 for data flash gives 0x3F, plus 0x40 for
  // BMI gives 0x57, and both flags give 0x7F.
  QTest::newRow("neither data flash nor BMI") << asShown << cfg(3) << qint64{0x17};
  QTest::newRow("data flash") << FormSetting([](MainForm& f) { f.ChkBoxPrgEEP->setChecked(true); })
                              << cfg(3) << qint64{0x3F};
  QTest::newRow("data flash and BMI") << FormSetting([](MainForm& f) {
    f.ChkBoxPrgEEP->setChecked(true);
    f.CheckBoxOpt->setChecked(true);
  }) << cfg(3) << qint64{0x7F};
  QTest::newRow("BMI") << FormSetting([](MainForm& f) { f.CheckBoxOpt->setChecked(true); })
                       << cfg(3) << qint64{0x57};
  QTest::newRow("BMI setting") << FormSetting([](MainForm& f) { f.CheckBoxOpt->setChecked(true); })
                               << StateReading([](const auto& s) { return s.job.ProgramBmi; })
                               << qint64{1};
  QTest::newRow("data flash setting")
      << FormSetting([](MainForm& f) { f.ChkBoxPrgEEP->setChecked(true); })
      << StateReading([](const auto& s) { return s.job.ProgramEep; }) << qint64{1};
  QTest::newRow("erase data flash")
      << FormSetting([](MainForm& f) { f.ChkBoxErsEEP->setChecked(true); }) << cfg(4)
      << qint64{0x03};

  // The chip selection leaves byte 0 at 0x80 and the interface level at 3.3 V.
  QTest::newRow("fast clock") << asShown << cfg(0) << qint64{0x80};
  QTest::newRow("slow clock, run and shut") << FormSetting([](MainForm& f) {
    f.RadioGrpSpdF->SetItemIndex(1);
    f.ChkBoxRunSHT->setChecked(true);
  }) << cfg(0) << qint64{0xD0};
  // Byte 1 is 0x80 at 3.3 V. At 5.0 V with the not-blank error enabled it becomes 0x89.
  QTest::newRow("3.3 V") << asShown << cfg(1) << qint64{0x80};
  QTest::newRow("5.0 V, error if not blank") << FormSetting([](MainForm& f) {
    f.RadioGpVolt->SetItemIndex(1);
    f.ChkBoxBlkEr->setChecked(true);
  }) << cfg(1) << qint64{0x89};
  // Reset choice index 2 together with the run checkbox gives 6 in the low three bits of
  // ChipCfg[2].
  QTest::newRow("reset released, chip started") << FormSetting([](MainForm& f) {
    f.RadioGrpRST->SetItemIndex(2);
    f.CheckBoxRun->setChecked(true);
  }) << StateReading([](const auto& s) { return s.chip.ChipCfg[2] & 0x07; })
                                                << qint64{6};

  // Defaults after start-up: chip-in and chip-out 17, power-up and power-down 10, run time 50.
  QTest::newRow("default chip-in time") << asShown << chipIn << qint64{17};
  QTest::newRow("default chip-out time") << asShown << chipOut << qint64{17};
  QTest::newRow("default power-up time") << asShown << cfg(8) << qint64{10};
  QTest::newRow("default power-down time") << asShown << powerDown << qint64{10};
  QTest::newRow("default run time") << asShown << runTime << qint64{50};
  // Typed and used at once: the range is enforced only when the focus leaves the box.
  QTest::newRow("chip-in time typed above its range")
      << FormSetting([](MainForm& f) { TypeInto(f.SpinEditIn, QStringLiteral("1530")); }) << chipIn
      << qint64{51};
  // 90 gives a run time of 9, and the lower limit is not applied either.
  QTest::newRow("run time typed below its range")
      << FormSetting([](MainForm& f) { TypeInto(f.SpinEditRTM, QStringLiteral("90")); }) << runTime
      << qint64{9};
  // The text "0x12C" is 300 in decimal and gives a power-down time of 30.
  QTest::newRow("power-down time typed in hexadecimal")
      << FormSetting([](MainForm& f) { TypeInto(f.SpinEditPWDTim, QStringLiteral("0x12C")); })
      << powerDown << qint64{30};

  // Chip detection is 15 while its checkbox is checked and 0 when it is cleared.
  QTest::newRow("chip detection") << asShown
                                  << StateReading([](const auto& s) { return s.job.AutoDetect; })
                                  << qint64{15};
  QTest::newRow("no chip detection")
      << FormSetting([](MainForm& f) { f.ChkBoxAuto->setChecked(false); })
      << StateReading([](const auto& s) { return s.job.AutoDetect; }) << qint64{0};
  // SnFlags defaults to 0x04. Enabling serial numbers adds 0x01, and clearing the order box
  // removes 0x04, giving 0x01.
  QTest::newRow("big-endian serial numbers") << asShown << snFlags << qint64{0x04};
  QTest::newRow("serial numbers, little-endian") << FormSetting([](MainForm& f) {
    f.CheckBoxSN->setChecked(true);
    f.SNOrderChk->setChecked(false);
  }) << snFlags << qint64{0x01};
  // click() is used rather than setChecked, so the box toggles from its start state. The
  // count-limit flag adds 0x40 to the default 0x04, giving 0x44.
  QTest::newRow("count limit flag")
      << FormSetting([](MainForm& f) { f.CheckBoxCtrl->click(); }) << snFlags << qint64{0x44};
  // The count limit is typed into its box with the focus kept, then read back from MaxProgCount.
  QTest::newRow("count limit") << FormSetting([](MainForm& f) {
    f.CheckBoxCtrl->click();
    TypeInto(f.SpinEditNum, QStringLiteral("1234"));
  }) << StateReading([](const auto& s) { return s.job.MaxProgCount; })
                               << qint64{1234};

  const StateReading snStep = [](const tarvek::StationState& s) { return s.job.SnStep; };
  QTest::newRow("step as shown") << asShown << snStep << qint64{1};
  QTest::newRow("step in decimal")
      << FormSetting([](MainForm& f) { f.GainEdit->setText(QStringLiteral("16")); }) << snStep
      << qint64{16};
  QTest::newRow("step in hexadecimal")
      << FormSetting([](MainForm& f) { f.GainEdit->setText(QStringLiteral("0x10")); }) << snStep
      << qint64{16};
  // 4294967301 is 2^32 + 5, so keeping only the low 32 bits leaves 5.
  QTest::newRow("serial number keeps its low 32 bits")
      << FormSetting([](MainForm& f) { f.SNEdit1->setText(QStringLiteral("4294967301")); })
      << StateReading([](const auto& s) { return s.job.SnValue; }) << qint64{5};
  // A leading "$" marks hexadecimal, so "$1F000" is read as 0x1F000.
  QTest::newRow("serial number address")
      << FormSetting([](MainForm& f) { f.AddrEdit->setText(QStringLiteral("$1F000")); })
      << StateReading([](const auto& s) { return s.job.SnAddr; }) << qint64{0x1F000};
  QTest::newRow("serial number size")
      << asShown << StateReading([](const auto& s) { return s.job.SnSize; }) << qint64{4};
}

void MainWindowTest::jobFromControls() {
  QFETCH(FormSetting, set);
  QFETCH(StateReading, read);
  QFETCH(qint64, expected);
  Open();
  MainWindow& w = *window_;
  // The chip is selected before the row's settings are applied, so the selection cannot overwrite
  // them.
  SelectChip("XMC1100-T016F0032");
  set(w);
  // The Blank Check button must leave this widget focused. The Verify button, by contrast, takes
  // the focus.
  QWidget* focused = QApplication::focusWidget();

  // The tool bar's button, which leaves the focus where it is.
  QTest::mouseClick(w.SpdBtnBlankChk, Qt::LeftButton);

  QCOMPARE(QApplication::focusWidget(), focused);
  QCOMPARE(boxes_, QStringList{});
  // Blank Check needs no data and starts on no unit, so the log ends with its blank line.
  QCOMPARE(Log().last(), QString());
  QCOMPARE(read(State()), expected);
}

void MainWindowTest::textThatIsNoIntegerStopsCommand() {
  Open();
  MainWindow& w = *window_;
  SelectChip("XMC1100-T016F0032");
  // One unit, connected and idle: only the error keeps the command from it.
  State().link->UnitCount = 1;
  State().link->UnitConnected[0] = 1;
  // A snapshot of the job, used to show which settings the failed build left untouched.
  const tarvek::JobSettings before = State().job;
  w.CheckBoxSN->setChecked(true);
  // "12ab" is not an integer, so building the job fails at the step field.
  w.GainEdit->setText(QStringLiteral("12ab"));
  w.SNEdit1->setText(QStringLiteral("0x55"));

  w.RunCommand(UnitCommand::BlankCheck);

  // The error appears as a single box with this exact text.
  QCOMPARE(boxes_, QStringList{QStringLiteral("'12ab' is not a valid integer value")});
  // The settings before the step are written, those after it keep their values.
  QCOMPARE(int{State().job.SnFlags}, 0x05);
  // SnFlags reads 0x05, that is serial numbers 0x01 plus the default order 0x04, because the flags
  // come before the step. The step and the value keep their earlier values because the build
  // stopped at the step.
  QCOMPARE(State().job.SnStep, before.SnStep);
  QCOMPARE(State().job.SnValue, before.SnValue);
  QVERIFY(std::none_of(w.Station().Started().begin(), w.Station().Started().end(),
                       [](bool started) { return started; }));
  // The unit is not marked busy, because the command never reached it.
  QVERIFY(!State().units.UnitBusy[0]);
}

// ---- the key command

void MainWindowTest::blankOrReturnRunsAutoProgram_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("presses");
  QTest::addColumn<int>("commands");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("returns");
  // A space runs Auto Program and is also typed into the edit, turning "0x12" into "0x12 ". Return
  // runs the command too and triggers returnPressed but adds no text.
  QTest::newRow("blank") << int{Qt::Key_Space} << 1 << 1 << QStringLiteral("0x12 ") << 0;
  QTest::newRow("return") << int{Qt::Key_Return} << 1 << 1 << QStringLiteral("0x12") << 1;
  QTest::newRow("two blanks") << int{Qt::Key_Space} << 2 << 2 << QStringLiteral("0x12  ") << 0;
  QTest::newRow("two returns") << int{Qt::Key_Return} << 2 << 2 << QStringLiteral("0x12") << 2;
  // Any other key is plain text input: "a" is appended and no command runs.
  QTest::newRow("another key") << int{Qt::Key_A} << 1 << 0 << QStringLiteral("0x12a") << 0;
}

void MainWindowTest::blankOrReturnRunsAutoProgram() {
  QFETCH(int, key);
  QFETCH(int, presses);
  QFETCH(int, commands);
  QFETCH(QString, text);
  QFETCH(int, returns);
  Open();
  MainWindow& w = *window_;
  SelectChip("XMC1100-T016F0032");
  // The serial-number page is shown so that the edit can hold the focus and receive the keys.
  w.PageControlSet->setCurrentWidget(w.TabSheetSN);
  w.CheckBoxSN->setChecked(true);
  w.SNEdit1->setText(QStringLiteral("0x12"));
  w.SNEdit1->setFocus();
  QVERIFY(w.SNEdit1->hasFocus());
  // Counts returnPressed, to prove the edit itself still sees the Return key.
  QSignalSpy returnPressed(w.SNEdit1, &QLineEdit::returnPressed);

  for (int press = 0; press < presses; ++press) {
    QTest::keyClick(w.SNEdit1, static_cast<Qt::Key>(key));
  }

  // Auto Program ran once per key, and found no data to program.
  QCOMPARE(boxes_, QStringList(commands, kLoadFileFirst));
  // The key went on to the edit as well.
  QCOMPARE(w.SNEdit1->text(), text);
  // The edit fires returnPressed once per Return. Every Auto Program run is refused with the
  // load-file box, because no data is loaded.
  QCOMPARE(returnPressed.count(), returns);
}

void MainWindowTest::keysOfModalDialogAreTheirs() {
  Open();
  MainWindow& w = *window_;
  SelectChip("XMC1100-T016F0032");
  // While the about box is open, a blank and a return are typed into it.
  boxWatch_.stop();
  // The timer fires inside the about box's modal loop, where the keys must go to the dialog and
  // not to the form's command handling.
  QTimer::singleShot(0, this, [this] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    // Should a key start a command after all, its box is closed and noted.
    boxWatch_.start();
    // The blank does nothing there; the return presses the dialog's OK.
    QTest::keyClick(dialog, Qt::Key_Space);
    // Return triggers the dialog's default button, which closes it. The close() below then covers
    // the case where no such button exists.
    QTest::keyClick(dialog, Qt::Key_Return);
    dialog->close();
  });
  w.MenuAbout->trigger();
  boxWatch_.start();
  // No box means neither key started a command while the dialog was open.
  QCOMPARE(boxes_, QStringList{});
}

// ---- the main-flash view

void MainWindowTest::mainFlashViewAfterLoad_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QStringList>("asked");
  QTest::addColumn<int>("prgDataSize");

  const std::vector<uint8_t> small = Counting(32);
  QTest::newRow("HEX, 32 bytes") << QStringLiteral("small.hex")
                                 << QByteArray::fromStdString(HexFile(0x1000, small))
                                 << QStringList{} << 1024;
  const std::vector<uint8_t> wide = Counting(2800);
  // 2800 bytes give 2816, and the binary file of 3000 bytes gives 3072.
  QTest::newRow("HEX, 2800 bytes")
      << QStringLiteral("wide.hex") << QByteArray::fromStdString(HexFile(0x1000, wide))
      << QStringList{} << 2816;
  // A binary file asks for its offset. Rejecting that dialog leaves the data at the flash start,
  // 0x10001000, which is where the first-row check expects it.
  const std::vector<uint8_t> binary = Counting(3000);
  // The offset dialog asks for the load address; closed, it keeps the flash start.
  QTest::newRow("binary, 3000 bytes") << QStringLiteral("app.bin")
                                      << QByteArray(reinterpret_cast<const char*>(binary.data()),
                                                    static_cast<qsizetype>(binary.size()))
                                      << QStringList{QStringLiteral("设置BIN文件偏移地址")} << 3072;
}

void MainWindowTest::mainFlashViewAfterLoad() {
  QFETCH(QString, file);
  QFETCH(QByteArray, content);
  QFETCH(QStringList, asked);
  QFETCH(int, prgDataSize);
  Open();
  MainWindow& w = *window_;
  // The part is chosen before the file is written and loaded, because loading requires a selected
  // chip.
  SelectChip("XMC1100-T016F0016");
  // Write returns the full path of the file it created, which LoadObjectFile then receives.
  const std::string path = dir_->Write(file.toStdString(), content.toStdString());

  // Loading directly skips the file dialog. A true result means the data was taken.
  QVERIFY(w.Station().LoadObjectFile(path));

  QCOMPARE(boxes_, asked);
  QCOMPARE(static_cast<int>(State().images->PrgDataSize), prgDataSize);
  const QAbstractItemModel* rows = w.HexViewer->model();
  // One row per 16 bytes, for example 1024 / 16 = 64 rows.
  QCOMPARE(rows->rowCount(), prgDataSize / 16);
  QCOMPARE(rows->data(rows->index(0, 0)).toString(), QStringLiteral("0x10001000"));
  // Cells hold bytes as hex digits, and Counting's first two bytes are 0x21 and 0x28.
  QCOMPARE(rows->data(rows->index(0, 1)).toString(), QStringLiteral("21"));
  QCOMPARE(rows->data(rows->index(0, 2)).toString(), QStringLiteral("28"));
  // The last row's address, for example 0x10001000 + 2816 - 16 = 0x10001af0, with eight lower-case
  // digits after "0x".
  QCOMPARE(rows->data(rows->index(rows->rowCount() - 1, 0)).toString(),
           QStringLiteral("0x%1").arg(0x10001000 + prgDataSize - 16, 8, 16, QLatin1Char('0')));

  // Another chip clears the view to its header row.
  SelectChip("XMC1100-T016F0032");
  // Selecting a different chip empties the main-flash view.
  QCOMPARE(rows->rowCount(), 0);
}

// QTEST_MAIN creates the QApplication and runs the slots. The .moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
