// The production log in the window: the configuration read as the window is first shown, every
// line of the information log in the file as it is written, the menu's dialog, and the file
// settled when the window closes. No units: the connection settings list none.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/dialogs/log_config_dialog.h"
#include "app/widgets/radio_group_box.h"
#include "app/window/main_window.h"
#include "app/window/window_operator.h"
#include "core/clock.h"
#include "station/log_config.h"
#include "station/production_log.h"
#include "tests/support/temp_dir.h"

namespace {

std::tm At(int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// The log's lines as a file holds them.
std::string FileText(const QStringList& lines) {
  std::string text;
  for (const QString& line : lines) text += line.toStdString() + "\r\n";
  return text;
}

}  // namespace

class LogWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir = std::make_unique<tarvek::testing::TempDir>();
    dir->Write("ConfigZpg.ini", "; no units\r\n[Connection]\r\nTOTDEV=0\r\n");
    // The missing firmware file's box, and any other, is noted and closed.
    boxes.clear();
    boxWatch.setInterval(20);
    connect(&boxWatch, &QTimer::timeout, this, [this] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        if (box->objectName() == QStringLiteral("LogCfgForm")) return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        boxes << (label != nullptr ? label->text() : box->windowTitle());
        box->close();
      }
    });
    boxWatch.start();
  }

  void cleanup() {
    boxWatch.stop();
    dir.reset();
  }

  // The customer's append file of the configuration file: the start-up's lines are in it at once,
  // and closing the window leaves every line of the run below the header, those the operator
  // cleared from the view included.
  void customerAppendFromTheConfigurationFile() {
    const std::string logFile = dir->File("line3.log");
    dir->Write(
        tarvek::kLogConfigFileName,
        "[ConfigLog]\r\nDnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=" + logFile + "\r\n[EndCfg]\r\n");
    tarvek::FixedClock clock(At(14, 3, 27));
    MainWindow window(dir->path().string(), clock);
    window.show();
    QCOMPARE(window.LogCfgForm().Config().RadioGrpMod, tarvek::CustomerLogMode::Append);
    QVERIFY(!window.LogCfgForm().CheckBoxLog->isChecked());
    const QStringList startUp = window.InfoMemo->Lines();
    QVERIFY(startUp.contains(QStringLiteral("> 14:03:27 Hello ZentroVuzU-MAR User! ------ ")));
    QCOMPARE(dir->Read("line3.log"), "Korvat Log File!\r\n" + FileText(startUp));

    window.InfoMemo->ClearInformation();
    window.Operator().LogUnit(2, "编程操作成功！");
    window.close();
    QCOMPARE(dir->Read("line3.log"),
             "Korvat Log File!\r\n" + FileText(startUp) + "> 14:03:27 C3 : 编程操作成功！\r\n");
  }

  // A read's listing is shown and kept as it stands; every other line has the time in front.
  void directLinesHaveNoTime() {
    tarvek::FixedClock clock(At(8, 24, 9));
    MainWindow window(dir->path().string(), clock);
    window.show();
    // Enough lines for the system's file.
    for (int i = 0; i < 6; ++i) window.Operator().Log("Chip Information");
    window.Operator().LogDirect(">     Chip Information Data as Below: ");
    window.Operator().LogDirect("0x10001000 : 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ");
    const QStringList lines = window.InfoMemo->Lines();
    QCOMPARE(
        lines.mid(lines.size() - 3),
        (QStringList{QStringLiteral("> 08:24:09 Chip Information"),
                     QStringLiteral(">     Chip Information Data as Below: "),
                     QStringLiteral("0x10001000 : 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e "
                                    "0f ")}));
    window.close();
    QCOMPARE(dir->Read(std::string(tarvek::kSystemLogFolderName) + "/GenKOR_2024_3_7_08_24_09.log"),
             FileText(lines));
  }

  // "Config Log File" opens the dialog; what it is closed with takes effect at once.
  void menuItemOpensTheDialog() {
    tarvek::FixedClock clock(At(9, 0, 0));
    auto window = std::make_unique<MainWindow>(dir->path().string(), clock);
    window->show();
    const std::string logFile = dir->File("over.log");
    bool modal = false;
    QTimer::singleShot(0, window.get(), [&] {
      auto& dialog = window->LogCfgForm();
      modal = QApplication::activeModalWidget() == &dialog;
      dialog.RadioGrpCreat->Buttons()[1]->click();
      dialog.RadioGrpMod->Buttons()[1]->click();
      dialog.EditLogName->setText(QString::fromStdString(logFile));
      dialog.OK->click();
    });
    window->MenuConfigLogFile->trigger();
    QVERIFY(modal);
    QCOMPARE(
        dir->Read(tarvek::kLogConfigFileName),
        "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef1\r\nSpcFile=" + logFile + "\r\n[EndCfg]\r\n");
    QCOMPARE(dir->Read("over.log"), FileText(window->InfoMemo->Lines()));
    window->close();
    QCOMPARE(dir->Read("over.log"), FileText(window->InfoMemo->Lines()));
    QVERIFY(!std::filesystem::exists(dir->path() / tarvek::kSystemLogFolderName));
  }

  // Without a configuration file: the system's file, once the run has more than six lines.
  void systemLogByDefault() {
    tarvek::FixedClock clock(At(10, 15, 2));
    MainWindow window(dir->path().string(), clock);
    window.show();
    for (int i = 0; i < 6; ++i) window.Operator().Log("line " + std::to_string(i));
    clock.Set(At(10, 20, 0));
    window.close();
    QCOMPARE(dir->Read(std::string(tarvek::kSystemLogFolderName) + "/GenKOR_2024_3_7_10_20_00.log"),
             FileText(window.InfoMemo->Lines()));
    QVERIFY(window.InfoMemo->Lines().size() > 6);
  }

 private:
  std::unique_ptr<tarvek::testing::TempDir> dir;
  QTimer boxWatch;
  QStringList boxes;
};

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
