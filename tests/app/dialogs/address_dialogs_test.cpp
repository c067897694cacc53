/*
 * Qt Test cases for the address text parser, the BIN offset dialog and the read-address dialog. A
 * modal dialog is driven by a zero-delay timer queued before `Ask` or `exec`; the timer runs once
 * the dialog's event loop is running, reads what the dialog shows, types and then clicks OK or
 * closes the window. Other cases call FormShow and BtnOKClick directly, without any event loop.
 */
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/dialogs/address_dialogs.h"
#include "app/widgets/number_box.h"

using tarvek::BinOffsetDialog;
using tarvek::ReadAddressDialog;

// Registers the type so that `std::optional<uint32_t>` can be a data column fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<uint32_t>)

namespace {

// The region start each BIN offset Ask is given.
constexpr uint32_t kFlashStart = 0x10001000;

// Sent straight to the widget, so the box reacts as if the focus moved away, without a shown
// window.
void LoseFocus(QWidget* widget) {
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(widget, &focusOut);
}

}  // namespace

class AddressDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void addressText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<uint32_t>>("address");
    QTest::newRow("hexadecimal") << "0x10002000" << std::optional<uint32_t>(0x10002000);
    QTest::newRow("upper-case prefix") << "0X1f" << std::optional<uint32_t>(0x1F);
    QTest::newRow("dollar") << "$FF" << std::optional<uint32_t>(0xFF);
    QTest::newRow("decimal") << "4096" << std::optional<uint32_t>(4096);
    QTest::newRow("blanks around") << "  0x20 " << std::optional<uint32_t>(0x20);
    // The negative value wraps to its two's-complement pattern: -16 becomes 0xFFFFFFF0.
    QTest::newRow("negative keeps its pattern") << "-16" << std::optional<uint32_t>(0xFFFFFFF0);
    QTest::newRow("top address") << "0xFFFFFFFF" << std::optional<uint32_t>(0xFFFFFFFF);
    QTest::newRow("letters") << "abc" << std::optional<uint32_t>();
    QTest::newRow("empty") << "" << std::optional<uint32_t>();
    QTest::newRow("prefix alone") << "0x" << std::optional<uint32_t>();
    // Nine hex digits do not fit in 32 bits, so no address is returned.
    QTest::newRow("wider than 32 bits") << "0x100000000" << std::optional<uint32_t>();
  }
  void addressText() {
    QFETCH(QString, text);
    QFETCH(std::optional<uint32_t>, address);
    QCOMPARE(tarvek::AddressFromText(text), address);
  }

  void binOffsetOk_data() {
    QTest::addColumn<QString>("typed");  // empty: OK without typing
    QTest::addColumn<uint32_t>("address");
    QTest::addColumn<QString>("message");
    // Without typing, the dialog shows the region start and returns it.
    QTest::newRow("untouched") << QString() << kFlashStart << QString();
    QTest::newRow("hexadecimal") << "0x10002000" << 0x10002000u << QString();
    QTest::newRow("decimal") << "268443648" << 0x10002000u << QString();
    // Text that is no integer is reported once through ShowMessage; the dialog is still accepted
    // and returns the region start.
    QTest::newRow("no integer keeps the region start")
        << "0x1000g" << kFlashStart << "'0x1000g' is not a valid integer value";
  }
  void binOffsetOk() {
    QFETCH(QString, typed);
    QFETCH(uint32_t, address);
    QFETCH(QString, message);
    BinOffsetDialog dialog;
    QStringList messages;
    dialog.ShowMessage = [&](const QString& text) { messages << text; };
    QString shown;
    // Runs inside Ask's event loop, so the field already holds the prefilled text.
    QTimer::singleShot(0, &dialog, [&] {
      shown = dialog.EditOfsAddr->text();
      if (!typed.isEmpty()) dialog.EditOfsAddr->setText(typed);
      dialog.BtnOK->click();
    });
    QCOMPARE(dialog.Ask(kFlashStart), address);
    QCOMPARE(shown, QStringLiteral("0x10001000"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设置BIN文件偏移地址"));
  }

  // Kept from one load to the next: each Ask starts from its region's start again.
  void binOffsetClosedByTheFrame() {
    BinOffsetDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
      dialog.EditOfsAddr->setText(QStringLiteral("0x10003000"));
      dialog.BtnOK->click();
    });
    QCOMPARE(dialog.Ask(kFlashStart), 0x10003000u);
    QString shown;
    QTimer::singleShot(0, &dialog, [&] {
      shown = dialog.EditOfsAddr->text();
      dialog.EditOfsAddr->setText(QStringLiteral("0x10004000"));
      dialog.close();
    });
    // Closing by the frame returns the region start given to this Ask, not the typed 0x10004000;
    // the prefill is written in lower-case hex.
    QCOMPARE(dialog.Ask(0xFFFFFFFF), 0xFFFFFFFFu);
    QCOMPARE(shown, QStringLiteral("0xffffffff"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void readAddressRounding_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint32_t>("readAddr");
    // The address is rounded down to a multiple of 16: 0x10001234 becomes 0x10001230, which is
    // kFlashStart + 0x230.
    QTest::newRow("flash start + 0x234") << "0x10001234" << kFlashStart + 0x230;
    QTest::newRow("multiple of 16") << "0x10001230" << kFlashStart + 0x230;
    QTest::newRow("last byte of a row") << "0x1000123f" << kFlashStart + 0x230;
    // 100 is 0x64, which rounds down to 0x60, or 96.
    QTest::newRow("decimal 100") << "100" << 96u;
    // 15 rounds down to 0.
    QTest::newRow("below 16") << "$f" << 0u;
  }
  void readAddressRounding() {
    QFETCH(QString, typed);
    QFETCH(uint32_t, readAddr);
    uint32_t addr = 0;
    uint16_t len = 64;
    // The dialog holds `addr` and `len` by reference and writes them only when OK is taken.
    ReadAddressDialog dialog(addr, len);
    dialog.FormShow();
    dialog.EditAddr->setText(typed);
    dialog.BtnOKClick();
    QCOMPARE(addr, readAddr);
    QCOMPARE(len, uint16_t{64});
  }

  void readAddressModal() {
    uint32_t addr = kFlashStart + 0x230;
    uint16_t len = 64;
    ReadAddressDialog dialog(addr, len);
    QString shownAddr;
    qint64 shownLen = 0;
    QTimer::singleShot(0, &dialog, [&] {
      shownAddr = dialog.EditAddr->text();
      shownLen = dialog.SpinEditRD->value();
      dialog.EditAddr->setText(QStringLiteral("0x10002008"));
      dialog.SpinEditRD->setText(QStringLiteral("256"));
      dialog.BtnOK->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Specify Read Address"));
    // The prefill comes from the `addr` passed in.
    QCOMPARE(shownAddr, QStringLiteral("0x10001230"));
    QCOMPARE(shownLen, qint64{64});
    // 0x10002008 is stored as 0x10002000, rounded down to 16.
    QCOMPARE(addr, 0x10002000u);
    QCOMPARE(len, uint16_t{256});
  }

  void readLengthOnFocusLoss_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("shown");
    // On focus loss the length is clamped to 16..1024: 2000 becomes 1024 and 8 becomes 16.
    QTest::newRow("2000 becomes 1024") << "2000" << qint64{1024};
    QTest::newRow("8 becomes 16") << "8" << qint64{16};
    QTest::newRow("in range") << "512" << qint64{512};
    // Text that is no number falls to the minimum, 16.
    QTest::newRow("no number becomes the minimum") << "zz" << qint64{16};
  }
  void readLengthOnFocusLoss() {
    QFETCH(QString, typed);
    QFETCH(qint64, shown);
    uint32_t addr = 0;
    uint16_t len = 64;
    ReadAddressDialog dialog(addr, len);
    dialog.FormShow();
    dialog.SpinEditRD->setText(typed);
    LoseFocus(dialog.SpinEditRD);
    QCOMPARE(dialog.SpinEditRD->value(), shown);
    dialog.BtnOKClick();
    QCOMPARE(len, static_cast<uint16_t>(shown));
  }

  // OK reached by the return key takes the length before the box loses the focus.
  void readLengthTakenWithinRangeByOk() {
    uint32_t addr = 0;
    uint16_t len = 64;
    ReadAddressDialog dialog(addr, len);
    dialog.FormShow();
    dialog.SpinEditRD->setText(QStringLiteral("2000"));
    // 2000 is clamped to 1024 by OK itself, since no focus-out event was sent.
    dialog.BtnOKClick();
    QCOMPARE(len, uint16_t{1024});
  }

  void readLengthRangeRestoredWhenShown() {
    uint32_t addr = 0;
    uint16_t len = 1024;
    ReadAddressDialog dialog(addr, len);
    // The range is narrowed before FormShow; FormShow puts the maximum back to 1024, so 1024 is
    // shown without clamping.
    dialog.SpinEditRD->setRange(16, 256);
    dialog.FormShow();
    QCOMPARE(dialog.SpinEditRD->maximum(), qint64{1024});
    QCOMPARE(dialog.SpinEditRD->value(), qint64{1024});
  }

  void readAddressNoInteger() {
    uint32_t addr = 0x10001230;
    uint16_t len = 64;
    ReadAddressDialog dialog(addr, len);
    QStringList messages;
    dialog.ShowMessage = [&](const QString& text) { messages << text; };
    QTimer::singleShot(0, &dialog, [&] {
      dialog.EditAddr->setText(QStringLiteral("start"));
      dialog.SpinEditRD->setText(QStringLiteral("128"));
      dialog.BtnOK->click();
    });
    // An address that is no integer still accepts the dialog, but it leaves both references
    // unchanged, even the valid length 128.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(messages, QStringList{QStringLiteral("'start' is not a valid integer value")});
    QCOMPARE(addr, 0x10001230u);
    QCOMPARE(len, uint16_t{64});
  }

  void readAddressClosedByTheFrame() {
    uint32_t addr = 0x100;
    uint16_t len = 64;
    ReadAddressDialog dialog(addr, len);
    QTimer::singleShot(0, &dialog, [&] {
      dialog.EditAddr->setText(QStringLiteral("0x200"));
      dialog.close();
    });
    // A dialog closed by the frame is rejected and writes neither the address nor the length.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(addr, 0x100u);
    QCOMPARE(len, uint16_t{64});
  }
};

QTEST_MAIN(AddressDialogsTest)
#include "address_dialogs_test.moc"
