/*
 * Tests LogConfigDialog, built with a folder path ending in '/' under which it writes its
 * configuration file whenever it closes. The log check box gates every choice, and the creation
 * choice gates the mode, the name and the browse button. Some tests click buttons on a dialog
 * directly; others run exec and act from a zero-delay timer. Config and SetConfig exchange
 * LogConfig values. Hooks stand in for the message box, the error report and the file picker. Each
 * test works in a fresh temporary folder made by init.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/dialogs/log_config_dialog.h"
#include "app/widgets/radio_group_box.h"
#include "station/log_config.h"
#include "tests/support/temp_dir.h"

using tarvek::CustomerLogMode;
using tarvek::LogConfig;
using tarvek::LogConfigDialog;
using tarvek::LogCreation;

// A metatype for std::function lets clicks_data carry a sequence of steps as a data column.
Q_DECLARE_METATYPE(std::function<void(LogConfigDialog&)>)

namespace {

// The result is a configuration for the customer's file in append mode with the given name. Its
// other fields keep their LogConfig defaults.
LogConfig CustomerAppend(std::string name) {
  LogConfig config;
  config.RadioGrpCreat = LogCreation::Customer;
  config.RadioGrpMod = CustomerLogMode::Append;
  config.EditLogName = std::move(name);
  return config;
}

// What the operator can change: the check box, the creation's choice, the mode's and the name.
struct Enabled {
  // The fields are the enabled states of the creation group, the mode group, the name edit and the
  // browse button. The defaulted == lets QCOMPARE compare whole states.
  bool creat, mod, name, browse;
  bool operator==(const Enabled&) const = default;
};

Enabled EnabledOf(const LogConfigDialog& dialog) {
  return {dialog.RadioGrpCreat->isEnabled(), dialog.RadioGrpMod->isEnabled(),
          dialog.EditLogName->isEnabled(), dialog.SpeedButtonOP->isEnabled()};
}

// Argument-dependent lookup finds this toString from QCOMPARE, so a failed comparison prints all
// four flags. QTest::toString returns a buffer that QtTest frees.
char* toString(const Enabled& e) {
  return QTest::toString(QStringLiteral("creat %1 mod %2 name %3 browse %4")
                             .arg(e.creat)
                             .arg(e.mod)
                             .arg(e.name)
                             .arg(e.browse));
}

}  // namespace

class LogConfigDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets its own folder, removed in cleanup, so a file written by one test is never read
  // by another.
  void init() { dir = std::make_unique<tarvek::testing::TempDir>(); }
  void cleanup() { dir.reset(); }

  void textsAndFormDefaults() {
    LogConfigDialog dialog(AppDir());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Config Log File."));
    QCOMPARE(dialog.CheckBoxLog->text(), QStringLiteral("生成Log文件"));
    QVERIFY(dialog.CheckBoxLog->isChecked());
    QCOMPARE(dialog.RadioGrpCreat->title(), QStringLiteral("Log文件生成方式"));
    QCOMPARE(dialog.RadioGrpCreat->Items(), (QStringList{QStringLiteral("系统自动生成Logo文件"),
                                                         QStringLiteral("客户指定Log文件")}));
    QCOMPARE(dialog.RadioGrpCreat->ItemIndex(), 0);
    QCOMPARE(dialog.RadioGrpMod->title(), QStringLiteral("客户Log文件配置"));
    QCOMPARE(dialog.RadioGrpMod->Items(),
             (QStringList{QStringLiteral("生成新的文件"), QStringLiteral("覆盖原文件"),
                          QStringLiteral("追加到原文件尾部")}));
    QCOMPARE(dialog.RadioGrpMod->ItemIndex(), 0);
    QCOMPARE(dialog.LabelLogName->text(), QStringLiteral("指定Log文件名：   "));
    QCOMPARE(dialog.EditLogName->text(), QStringLiteral("ZevURIrU.log"));
    QCOMPARE(dialog.SpeedButtonOP->text(), QStringLiteral("浏览"));
    QCOMPARE(dialog.OK->text(), QStringLiteral("OK"));
    // By default only the creation group is enabled, because the system's file needs no mode, name
    // or browsing.
    QCOMPARE(EnabledOf(dialog), (Enabled{true, false, false, false}));
    QCOMPARE(dialog.Config(), LogConfig{});

    // These are the parameters for an open dialog over .log and .Txt files, with *.log as its
    // default extension.
    const tarvek::FileDialogParams open = tarvek::LogFileDialogParams();
    QCOMPARE(open.Filter, QStringLiteral("All Log Files(*.Log,*.Txt)|*.log;*.Txt"));
    QCOMPARE(open.DefaultExt, QStringLiteral("*.log"));
    QVERIFY(!open.Save);
  }

  // The operator's clicks, one after another from the form's state.
  void clicks_data() {
    using Steps = std::function<void(LogConfigDialog&)>;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Enabled>("enabled");
    QTest::addColumn<int>("mode");
    // Any click on a creation button, even on the one already chosen, returns the mode to item 0.
    // Turning the check box off disables everything but keeps the mode at 2.
    QTest::newRow("customer's file")
        << Steps([](LogConfigDialog& d) { d.RadioGrpCreat->Buttons()[1]->click(); })
        << Enabled{true, true, true, true} << 0;
    QTest::newRow("customer's file, append, back to the system's") << Steps([](LogConfigDialog& d) {
      d.RadioGrpCreat->Buttons()[1]->click();
      d.RadioGrpMod->Buttons()[2]->click();
      d.RadioGrpCreat->Buttons()[0]->click();
    }) << Enabled{true, false, false, false} << 0;
    QTest::newRow("append, customer's file chosen again") << Steps([](LogConfigDialog& d) {
      d.RadioGrpCreat->Buttons()[1]->click();
      d.RadioGrpMod->Buttons()[2]->click();
      d.RadioGrpCreat->Buttons()[1]->click();
    }) << Enabled{true, true, true, true} << 0;
    QTest::newRow("check box off") << Steps([](LogConfigDialog& d) { d.CheckBoxLog->click(); })
                                   << Enabled{false, false, false, false} << 0;
    // Checked again, it enables every choice, the system's file chosen or not.
    QTest::newRow("check box off and on") << Steps([](LogConfigDialog& d) {
      d.CheckBoxLog->click();
      d.CheckBoxLog->click();
    }) << Enabled{true, true, true, true} << 0;
    QTest::newRow("customer's append, check box off") << Steps([](LogConfigDialog& d) {
      d.RadioGrpCreat->Buttons()[1]->click();
      d.RadioGrpMod->Buttons()[2]->click();
      d.CheckBoxLog->click();
    }) << Enabled{false, false, false, false} << 2;
  }
  void clicks() {
    QFETCH(std::function<void(LogConfigDialog&)>, steps);
    QFETCH(Enabled, enabled);
    QFETCH(int, mode);
    LogConfigDialog dialog(AppDir());
    dialog.show();
    // The steps run in order on one shown dialog, and then the enabled states and the mode index
    // are read.
    steps(dialog);
    QCOMPARE(EnabledOf(dialog), enabled);
    QCOMPARE(dialog.RadioGrpMod->ItemIndex(), mode);
  }

  // The start-up's file shows in the controls; each opening returns both choices to their first
  // item and keeps the check box and the name.
  void openingReturnsTheChoicesToTheirFirstItem() {
    LogConfigDialog dialog(AppDir());
    LogConfig loaded = CustomerAppend("/srv/line3.log");
    loaded.CheckBoxLog = false;
    // SetConfig puts every loaded field into the controls. With the check box off, all four
    // controls are disabled.
    dialog.SetConfig(loaded);
    QCOMPARE(dialog.Config(), loaded);
    QCOMPARE(EnabledOf(dialog), (Enabled{false, false, false, false}));

    LogConfig shown;
    Enabled enabled{};
    QTimer::singleShot(0, &dialog, [&] {
      // These values are read during exec, after the opening's reset: the creation choice is
      // System and the mode is 0. The check box and the name are kept.
      shown = dialog.Config();
      enabled = EnabledOf(dialog);
      dialog.OK->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    LogConfig expected;
    expected.CheckBoxLog = false;
    expected.EditLogName = "/srv/line3.log";
    QCOMPARE(shown, expected);
    QCOMPARE(enabled, (Enabled{false, false, false, false}));
    // The file has CRLF line ends. With the system's file chosen it carries no mode or name lines.
    // The off check box writes DnLog, where the on state in the next test writes EnLog.
    QCOMPARE(QString::fromStdString(dir->Read(tarvek::kLogConfigFileName)),
             QStringLiteral("[ConfigLog]\r\nDnLog\r\nSystem\r\n[EndCfg]\r\n"));
  }

  // Every way of closing writes the file; the customer's append as the operator sets it up.
  void closeWritesTheConfiguration_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
    QTest::newRow("window frame") << "close" << int(QDialog::Rejected);
    QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
  }
  void closeWritesTheConfiguration() {
    QFETCH(QString, how);
    QFETCH(int, result);
    LogConfigDialog dialog(AppDir());
    QTimer::singleShot(0, &dialog, [&] {
      dialog.RadioGrpCreat->Buttons()[1]->click();
      dialog.RadioGrpMod->Buttons()[2]->click();
      dialog.EditLogName->setText(QStringLiteral("/srv/线3.log"));
      // Exactly one of the three closing paths runs for each data row.
      if (how == "ok") dialog.OK->click();
      if (how == "close") dialog.close();
      if (how == "escape") QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), result);
    // Each closing, accepted or rejected, writes the same file. The append mode, item 2, goes with
    // CusDef2, and the non-ASCII name round-trips through UTF-8.
    QCOMPARE(
        QString::fromStdString(dir->Read(tarvek::kLogConfigFileName)),
        QStringLiteral("[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=/srv/线3.log\r\n"
                       "[EndCfg]\r\n"));
    // Unlike an opening, a closing keeps the customer's choices in Config.
    QCOMPARE(dialog.Config(), CustomerAppend("/srv/线3.log"));
  }

  void okWithoutANameKeepsTheDialogOpen() {
    LogConfigDialog dialog(AppDir());
    QStringList messages;
    dialog.ShowMessage = [&](const QString& text) { messages << text; };
    bool stillOpen = false;
    bool nameHasFocus = false;
    bool writtenBeforeTheName = true;
    QTimer::singleShot(0, &dialog, [&] {
      dialog.activateWindow();
      dialog.RadioGrpCreat->Buttons()[1]->click();
      dialog.EditLogName->clear();
      dialog.OK->setFocus();
      dialog.OK->click();
      // processEvents delivers the focus change made by the refused OK before focus and visibility
      // are read.
      QApplication::processEvents();
      stillOpen = dialog.isVisible();
      nameHasFocus = dialog.focusWidget() == dialog.EditLogName;
      // The file must not exist yet, because a refused OK writes nothing.
      writtenBeforeTheName = QFile::exists(dir->File(tarvek::kLogConfigFileName).c_str());
      dialog.EditLogName->setText(QStringLiteral("a.log"));
      dialog.OK->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(stillOpen);
    QVERIFY(nameHasFocus);
    QVERIFY(!writtenBeforeTheName);
    QCOMPARE(messages, QStringList{QStringLiteral("请输入有效的Log文件名称！")});
    QVERIFY(QFile::exists(dir->File(tarvek::kLogConfigFileName).c_str()));

    // The system's file needs no name.
    messages.clear();
    // After exec returned the dialog is hidden. It is shown again so OKClick's hiding can be
    // observed.
    dialog.RadioGrpCreat->Buttons()[0]->click();
    dialog.EditLogName->clear();
    dialog.show();
    dialog.OKClick();
    QVERIFY(!dialog.isVisible());
    QVERIFY(messages.isEmpty());
  }

  void browsePutsThePickedFileIntoTheName() {
    LogConfigDialog dialog(AppDir());
    std::optional<QString> picked = QStringLiteral("/srv/logs/line 3.Txt");
    // The picker hook returns an optional. A value replaces the name, and an empty optional, as
    // from a cancelled picker, leaves the name unchanged.
    dialog.OpenDialogLog = [&] { return picked; };
    dialog.SpeedButtonOPClick();
    QCOMPARE(dialog.EditLogName->text(), QStringLiteral("/srv/logs/line 3.Txt"));
    picked.reset();
    dialog.SpeedButtonOPClick();
    QCOMPARE(dialog.EditLogName->text(), QStringLiteral("/srv/logs/line 3.Txt"));
  }

  void configurationThatCannotBeWrittenIsReported() {
    // The folder does not exist, so writing the configuration fails and the failure goes to
    // ShowError.
    LogConfigDialog dialog(dir->File("no-such-folder") + "/");
    QStringList errors;
    dialog.ShowError = [&](const QString& text) { errors << text; };
    dialog.show();
    dialog.OKClick();
    QCOMPARE(errors.size(), 1);
    // QVERIFY2 prints the actual message if the prefix check fails.
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot write file \"")), qPrintable(errors[0]));
    QVERIFY(errors[0].contains(QStringLiteral("GenLogX.cfg")));
  }

 private:
  // Folder paths given to the dialog end in '/', here and in the unwritable-folder test.
  std::string AppDir() const { return dir->path().string() + "/"; }

  std::unique_ptr<tarvek::testing::TempDir> dir;
};

QTEST_MAIN(LogConfigDialogTest)
#include "log_config_dialog_test.moc"
