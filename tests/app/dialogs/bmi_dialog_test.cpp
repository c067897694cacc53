/*
 * Qt Test cases for the BMI dialog on a catalogue chip. FormShow decodes the first two option-data
 * bytes into the dialog's start-up, DAP type, DAP pins and time-out fields, and OK encodes them
 * back. OK also writes the bitwise inverse of both bytes at 16 and 17 and copies them into the
 * chip's BmiLow and BmiHigh. init builds a fresh chip, images and dialog for each case, so no case
 * sees another's changes.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/dialogs/bmi_dialog.h"
#include "app/widgets/number_box.h"
#include "core/chip_selection.h"

using tarvek::BmiDialog;
using tarvek::ChipDescriptor;
using tarvek::MemoryImages;

class BmiDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    chip_ = ChipDescriptor{};
    mem_ = std::make_unique<MemoryImages>();
    // The test requires a false return from the selection of this catalogue part.
    QVERIFY(!tarvek::SelectCatalogueChip(chip_, *mem_, "XMC1100-T016F0008"));
    dialog_ = std::make_unique<BmiDialog>(chip_, *mem_);
  }
  void cleanup() { dialog_.reset(); }

  void shownFields_data() {
    QTest::addColumn<uint8_t>("low");
    QTest::addColumn<uint8_t>("high");
    QTest::addColumn<int>("startup");
    QTest::addColumn<int>("dapType");
    QTest::addColumn<int>("dapPins");
    QTest::addColumn<int>("timeOut");
    // The selection leaves 0xC3, 0xF8 in the option data: start-up item 2, and a time-out of 15
    // taken from the high nibble of the high byte.
    QTest::newRow("after chip selection 0xf8c3")
        << uint8_t{0xC3} << uint8_t{0xF8} << 2 << 0 << 0 << 15;
    QTest::newRow("UPM") << uint8_t{0xC1} << uint8_t{0xF8} << 1 << 0 << 0 << 15;
    // High byte 0x0B: the DAP type comes from bit 0, the pins from bits 1-2, and the time-out from
    // the high nibble, here 0.
    QTest::newRow("ASC_BSL, SPD on pin 1, time-out 0")
        << uint8_t{0xC0} << uint8_t{0x0B} << 0 << 1 << 1 << 0;
    QTest::newRow("SBSL is 0x3a") << uint8_t{0xFA} << uint8_t{0x7D} << 7 << 1 << 2 << 7;
    // The low byte 0x2A is shown as item 8, "not defined".
    QTest::newRow("0x2a as its text spells is not defined")
        << uint8_t{0xEA} << uint8_t{0xF8} << 8 << 0 << 0 << 15;
    QTest::newRow("0xff low byte") << uint8_t{0xFF} << uint8_t{0xFF} << 8 << 1 << 3 << 15;
    // Only the low six bits of the low byte choose the start-up: 0x18 still gives item 6.
    QTest::newRow("bits 6-7 do not count") << uint8_t{0x18} << uint8_t{0x00} << 6 << 0 << 0 << 0;
  }
  void shownFields() {
    QFETCH(uint8_t, low);
    QFETCH(uint8_t, high);
    QFETCH(int, startup);
    QFETCH(int, dapType);
    QFETCH(int, dapPins);
    QFETCH(int, timeOut);
    mem_->ChipOptionData[0] = low;
    mem_->ChipOptionData[1] = high;
    dialog_->FormShow();
    QCOMPARE(dialog_->ComBoxHWCF->currentIndex(), startup);
    QCOMPARE(dialog_->ComBoxDAPT->currentIndex(), dapType);
    QCOMPARE(dialog_->ComBoxDAPIS->currentIndex(), dapPins);
    QCOMPARE(dialog_->SpinEditBSLTO->value(), qint64{timeOut});
  }

  void okWritesTheBmi_data() {
    QTest::addColumn<int>("startup");
    QTest::addColumn<int>("dapType");
    QTest::addColumn<int>("dapPins");
    QTest::addColumn<QString>("timeOut");
    QTest::addColumn<uint8_t>("low");
    QTest::addColumn<uint8_t>("high");
    QTest::newRow("unchanged UMD") << 2 << 0 << 0 << "15" << uint8_t{0xC3} << uint8_t{0xF8};
    QTest::newRow("UPM") << 1 << 0 << 0 << "15" << uint8_t{0xC1} << uint8_t{0xF8};
    // As written, pins item 3 with SPD and a time-out of 5 give the high byte 0x5F, with the
    // time-out in the high nibble.
    QTest::newRow("SBSL, SPD, pins 11, time-out 5")
        << 7 << 1 << 3 << "5" << uint8_t{0xFA} << uint8_t{0x5F};
    QTest::newRow("not defined writes 0xff")
        << 8 << 0 << 1 << "0" << uint8_t{0xFF} << uint8_t{0x0A};
    // The time-out box accepts hex text: "0xC" is 12, which goes into the high nibble to give
    // 0xC8.
    QTest::newRow("time-out typed as hexadecimal")
        << 3 << 0 << 0 << "0xC" << uint8_t{0xC7} << uint8_t{0xC8};
    QTest::newRow("time-out not a number reads as 0")
        << 4 << 0 << 0 << "ab" << uint8_t{0xC8} << uint8_t{0x08};
  }
  void okWritesTheBmi() {
    QFETCH(int, startup);
    QFETCH(int, dapType);
    QFETCH(int, dapPins);
    QFETCH(QString, timeOut);
    QFETCH(uint8_t, low);
    QFETCH(uint8_t, high);
    dialog_->FormShow();
    dialog_->ComBoxHWCF->setCurrentIndex(startup);
    dialog_->ComBoxDAPT->setCurrentIndex(dapType);
    dialog_->ComBoxDAPIS->setCurrentIndex(dapPins);
    dialog_->SpinEditBSLTO->setText(timeOut);
    dialog_->BtnOKClick();

    QCOMPARE(mem_->ChipOptionData[0], low);
    QCOMPARE(mem_->ChipOptionData[1], high);
    // For example, ~0xC3 is 0x3C.
    QCOMPARE(mem_->ChipOptionData[16], static_cast<uint8_t>(~low));
    QCOMPARE(mem_->ChipOptionData[17], static_cast<uint8_t>(~high));
    QCOMPARE(chip_.BmiLow, low);
    QCOMPARE(chip_.BmiHigh, high);
    // Bytes 2 to 15 and byte 18 stay 0xFF.
    QCOMPARE(mem_->ChipOptionData[2], uint8_t{0xFF});
    QCOMPARE(mem_->ChipOptionData[15], uint8_t{0xFF});
    QCOMPARE(mem_->ChipOptionData[18], uint8_t{0xFF});
  }

  void notDefinedIsShownAgainAsNotDefined() {
    dialog_->FormShow();
    dialog_->ComBoxHWCF->setCurrentIndex(8);
    dialog_->BtnOKClick();
    // "Not defined" writes 0xFF as the low byte, and the next FormShow decodes that back to item
    // 8, replacing the item 0 set just before.
    QCOMPARE(mem_->ChipOptionData[0], uint8_t{0xFF});
    dialog_->ComBoxHWCF->setCurrentIndex(0);
    dialog_->FormShow();
    QCOMPARE(dialog_->ComBoxHWCF->currentIndex(), 8);
  }

  // The window's sequence: the dialog shown modally, then the log line and CheckBoxOpt.
  void modalRunAndFollowUp_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("startup");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("checkBoxOpt");
    // A start-up of -1 leaves the combo box untouched. The log line reports the option data once
    // the dialog has ended, so Cancel leaves 0xf8c3; CheckBoxOpt is checked only in the UPM case.
    QTest::newRow("OK without changes") << true << -1 << "Current BMI Setting is 0xf8c3." << false;
    QTest::newRow("OK with UPM") << true << 1 << "Current BMI Setting is 0xf8c1." << true;
    QTest::newRow("Cancel with UPM") << false << 1 << "Current BMI Setting is 0xf8c3." << false;
  }
  void modalRunAndFollowUp() {
    QFETCH(bool, ok);
    QFETCH(int, startup);
    QFETCH(QString, logLine);
    QFETCH(bool, checkBoxOpt);
    int shownItem = -1;
    // Queued before exec, so it runs inside the modal loop, after FormShow has filled the fields.
    QTimer::singleShot(0, dialog_.get(), [&] {
      shownItem = dialog_->ComBoxHWCF->currentIndex();
      if (startup >= 0) dialog_->ComBoxHWCF->setCurrentIndex(startup);
      (ok ? dialog_->BtnOK : dialog_->BtnCancel)->click();
    });
    QCOMPARE(dialog_->exec(), int(ok ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Boot Mode Index Setup"));
    // Item 2 is what the chip's 0xC3 low byte decodes to.
    QCOMPARE(shownItem, 2);

    const tarvek::BmiFollowUp followUp = tarvek::BmiFollowUpOf(*mem_);
    QCOMPARE(QString::fromStdString(followUp.LogLine), logLine);
    QCOMPARE(followUp.CheckBoxOptChecked, checkBoxOpt);
  }

  void followUpWithoutAChip() {
    // Before any chip the option data is all zero: the BMI reads 0x0000 and is programmed.
    MemoryImages blank;
    const tarvek::BmiFollowUp followUp = tarvek::BmiFollowUpOf(blank);
    QCOMPARE(followUp.LogLine, std::string("Current BMI Setting is 0x0000."));
    QVERIFY(followUp.CheckBoxOptChecked);
  }

 private:
  ChipDescriptor chip_;
  std::unique_ptr<MemoryImages> mem_;
  std::unique_ptr<BmiDialog> dialog_;
};

QTEST_MAIN(BmiDialogTest)
#include "bmi_dialog_test.moc"
