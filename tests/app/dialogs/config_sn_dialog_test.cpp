// The fixed serial-number data dialog driven through its handlers and its buttons.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/dialogs/config_sn_dialog.h"
#include "app/widgets/radio_group_box.h"

using tarvek::ConfigSnDialog;

namespace {

// These are the region starts given to SetRegionStarts. The address edit shows them as "0x" plus
// hex digits, and the data start appears in lower case as "0x10f00000".
constexpr uint32_t kFlashStart = 0x10001000;
constexpr uint32_t kEepStart = 0x10F00000;

// Written keeps only the last Write call's arguments. calls counts every call, so a test can tell
// none from one from several. The -1 defaults mean nothing was written.
struct Written {
  int region = -1;
  QString address;
  int format = -1;
  QString data;
  int calls = 0;
};

}  // namespace

class ConfigSnDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a new dialog. Region starts are set before any showing uses them, and Write and
  // ShowMessage are replaced so nothing is written or shown.
  void init() {
    dialog = std::make_unique<ConfigSnDialog>();
    dialog->SetRegionStarts(kFlashStart, kEepStart);
    written = Written{};
    messages.clear();
    dialog->Write = [this](int region, const QString& address, int format, const QString& data) {
      // The argument fields are overwritten, while calls carries on from the previous value plus
      // one.
      written = Written{region, address, format, data, written.calls + 1};
    };
    dialog->ShowMessage = [this](const QString& text) { messages << text; };
  }
  void cleanup() { dialog.reset(); }

  void captionsAndItems() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Config S/N Constant"));
    QCOMPARE(dialog->LabelAdrS->text(), QStringLiteral("数据存储首地址：   "));
    QCOMPARE(dialog->RadioGrpSN->title(), QStringLiteral(" SN地址区域 "));
    QCOMPARE(dialog->RadioGrpSN->Items(),
             (QStringList{QStringLiteral("主数据地址区"), QStringLiteral("EEP数据地址区")}));
    QCOMPARE(dialog->RadioGroupFM->title(), QStringLiteral("数据格式"));
    QCOMPARE(dialog->RadioGroupFM->Items(),
             (QStringList{QStringLiteral("字符串数据"), QStringLiteral("16进制数据")}));
    QCOMPARE(dialog->LabelCntDT->text(), QStringLiteral("数据内容(16进制格式以空格分隔）：   "));
    // A length of 10 fits "0x" plus eight hex digits, for example "0x10001000".
    QCOMPARE(dialog->AddrEditSN->maxLength(), 10);
    QCOMPARE(dialog->EditDataSN->maxLength(), 255);
  }

  // Each showing starts on the main flash and its start; the format and the data stay as left.
  void showingKeepsFormatAndData() {
    dialog->FormShow();
    QCOMPARE(dialog->RadioGrpSN->ItemIndex(), ConfigSnDialog::kMainRegion);
    QCOMPARE(dialog->AddrEditSN->text(), QStringLiteral("0x10001000"));
    QCOMPARE(dialog->RadioGroupFM->ItemIndex(), ConfigSnDialog::kTextFormat);

    // Clicking the second region button rewrites the address to the data region's start.
    QTest::mouseClick(dialog->RadioGrpSN->Buttons()[1], Qt::LeftButton);
    QCOMPARE(dialog->AddrEditSN->text(), QStringLiteral("0x10f00000"));
    dialog->RadioGroupFM->SetItemIndex(ConfigSnDialog::kHexFormat);
    dialog->EditDataSN->setText(QStringLiteral("12 34"));
    // The hand-typed address is thrown away by the next FormShow, unlike the format and the data.
    dialog->AddrEditSN->setText(QStringLiteral("0x10F00010"));

    dialog->FormShow();
    QCOMPARE(dialog->RadioGrpSN->ItemIndex(), ConfigSnDialog::kMainRegion);
    QCOMPARE(dialog->AddrEditSN->text(), QStringLiteral("0x10001000"));
    QCOMPARE(dialog->RadioGroupFM->ItemIndex(), ConfigSnDialog::kHexFormat);
    QCOMPARE(dialog->EditDataSN->text(), QStringLiteral("12 34"));
  }

  void typedDataIsUpperCase() {
    dialog->show();
    // Lower-case keys are typed one by one, and the edit ends up holding them in upper case.
    QTest::keyClicks(dialog->EditDataSN, QStringLiteral("ab 1f"));
    QCOMPARE(dialog->EditDataSN->text(), QStringLiteral("AB 1F"));
  }

  void okWithoutDataAsksForItAndStaysOpen() {
    dialog->show();
    // The window must be active for focus moves to take effect. Focus is put on the address edit
    // first so the move to the data edit can be seen.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    dialog->AddrEditSN->setFocus();
    QTest::mouseClick(dialog->BitBtnOK, Qt::LeftButton);
    QCOMPARE(messages, QStringList{QStringLiteral("请输入有效的序列号数据!")});
    QCOMPARE(written.calls, 0);
    QVERIFY(dialog->isVisible());
    // The refused OK moves focus to the data edit and calls Write zero times.
    QCOMPARE(QApplication::focusWidget(), dialog->EditDataSN);
  }

  // OK hands the region, the address, the format and the data over and closes; Cancel neither.
  void okHandsTheDataOverAndCloses_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("format");
    QTest::newRow("text into the main flash") << 0 << 0;
    QTest::newRow("hexadecimal into the data flash") << 1 << 1;
  }
  // The region is picked by a real click, which also rewrites the address. The format is set
  // without a click.
  void okHandsTheDataOverAndCloses() {
    QFETCH(int, region);
    QFETCH(int, format);
    // The lambda captures locals by reference. It runs while exec below blocks, so region and
    // format are still alive.
    QTimer::singleShot(0, dialog.get(), [&] {
      QTest::mouseClick(dialog->RadioGrpSN->Buttons()[region], Qt::LeftButton);
      dialog->RadioGroupFM->SetItemIndex(format);
      dialog->EditDataSN->setText(QStringLiteral("1 ABC"));
      QTest::mouseClick(dialog->BitBtnOK, Qt::LeftButton);
    });
    QCOMPARE(dialog->exec(), int{QDialog::Accepted});
    QCOMPARE(written.calls, 1);
    QCOMPARE(written.region, region);
    // The address handed over is the chosen region's start as the edit shows it, in lower case for
    // the data region.
    QCOMPARE(written.address,
             region == 0 ? QStringLiteral("0x10001000") : QStringLiteral("0x10f00000"));
    QCOMPARE(written.format, format);
    QCOMPARE(written.data, QStringLiteral("1 ABC"));

    // The same dialog is run a second time; Cancel leaves the call count at one.
    QTimer::singleShot(0, dialog.get(),
                       [&] { QTest::mouseClick(dialog->BitBtnCancel, Qt::LeftButton); });
    QCOMPARE(dialog->exec(), int{QDialog::Rejected});
    QCOMPARE(written.calls, 1);
  }

 private:
  // The dialog is held in a unique_ptr so init can replace it with a new one for each test.
  std::unique_ptr<ConfigSnDialog> dialog;
  Written written;
  QStringList messages;
};

QTEST_MAIN(ConfigSnDialogTest)
#include "config_sn_dialog_test.moc"
