/*
 * Tests for ChipSelectDialog, which writes the operator's chip choice into the ChipDescriptor and
 * MemoryImages it is built with. Each test gets a fresh descriptor, memory images and dialog from
 * init, and refusal messages are collected in messages_ instead of being shown. Some tests call
 * FormShow, move list rows and call BitBtnOKClick directly. Others run exec and press a button
 * from a zero-delay timer inside the modal loop. Results are always read back from chip_ and mem_,
 * never from the dialog.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/dialogs/chip_select_dialog.h"

using tarvek::ChipDescriptor;
using tarvek::ChipSelectDialog;
using tarvek::MemoryImages;

class ChipSelectDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init before every test function. The dialog is built from the freshly reset chip_
  // and *mem_, because tests check its writes on those same objects.
  void init() {
    chip_ = ChipDescriptor{};
    mem_ = std::make_unique<MemoryImages>();
    dialog_ = std::make_unique<ChipSelectDialog>(chip_, *mem_);
    messages_.clear();
    // Replacing ShowMessage means a refused name adds a string to messages_ and opens no modal box
    // that would block the test.
    dialog_->ShowMessage = [this](const QString& text) { messages_ << text; };
  }
  // The dialog is destroyed before the next init replaces chip_ and mem_, which it was given at
  // construction.
  void cleanup() { dialog_.reset(); }

  // The first series has 18 parts. After showing, row 0 is current in both lists, and the edit
  // holds that part's name.
  void showingSelectsFirstSeriesAndPart() {
    dialog_->FormShow();
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Chip Selection Dialog"));
    QCOMPARE(dialog_->ListBoxSeries->count(), 4);
    QCOMPARE(dialog_->ListBoxSeries->item(3)->text(), QStringLiteral("SMC1400xx"));
    QCOMPARE(dialog_->ListBoxSeries->currentRow(), 0);
    QCOMPARE(dialog_->ListBoxChips->count(), 18);
    QCOMPARE(dialog_->ListBoxChips->currentRow(), 0);
    QCOMPARE(dialog_->EditSelChip->text(), QStringLiteral("XMC1100-T016F0008"));
  }

  // The dialog as the window runs it: shown modally, OK pressed at once.
  void okAtOnceSelectsTheFirstPart() {
    // A zero delay queues the click so it runs once exec has started its event loop. With
    // dialog_.get() as the context, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, dialog_.get(), [this] { dialog_->BitBtnOK->click(); });
    // No FormShow call is made here, yet exec alone still ends with the first series and part
    // chosen.
    QCOMPARE(dialog_->exec(), int(QDialog::Accepted));
    QVERIFY(chip_.ChipSelected);
    QCOMPARE(chip_.ChipName, std::string("XMC1100-T016F0008"));
    QCOMPARE(chip_.MainFlashSize, 8192u);
    // 8192 bytes is 0x2000, so the expected end 0x10002FFF is the last byte of a range starting at
    // 0x10001000.
    QCOMPARE(chip_.FlashEndAddr, 0x10002FFFu);
    QCOMPARE(chip_.ChipSeriesCode, uint8_t{0});
    QCOMPARE(chip_.ChipIndex, uint8_t{0});
    // Only the first and last of the checked option bytes, indices 0 and 17, are compared.
    QCOMPARE(mem_->ChipOptionData[0], uint8_t{0xC3});
    QCOMPARE(mem_->ChipOptionData[17], uint8_t{0x07});
    QVERIFY(messages_.isEmpty());
  }

  // Cancel after a series change leaves the descriptor and the memory images exactly as init made
  // them.
  void cancelChangesNothing() {
    QTimer::singleShot(0, dialog_.get(), [this] {
      dialog_->ListBoxSeries->setCurrentRow(2);
      dialog_->BitBtnCancel->click();
    });
    QCOMPARE(dialog_->exec(), int(QDialog::Rejected));
    QVERIFY(!chip_.ChipSelected);
    QVERIFY(chip_.ChipName.empty());
    QCOMPARE(mem_->ChipOptionData[0], uint8_t{0x00});
  }

  // In every row the expected flash size is the name's last four digits times 1024; for example,
  // 0200 × 1024 = 204800. Row 42 of series 3 is the last of its 43 parts.
  void seriesAndPartClicks_data() {
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint32_t>("flashSize");
    QTest::newRow("series 1, first part") << 1 << 0 << 23 << "XMC1201-T028F0016" << 16384u;
    QTest::newRow("series 2, part 5") << 2 << 5 << 39 << "XMC1302-T016X0008" << 8192u;
    QTest::newRow("series 3, last part") << 3 << 42 << 43 << "XMC1404-F064X0200" << 204800u;
  }
  void seriesAndPartClicks() {
    QFETCH(int, series);
    QFETCH(int, part);
    QFETCH(int, parts);
    QFETCH(QString, name);
    QFETCH(uint32_t, flashSize);
    dialog_->FormShow();
    dialog_->ListBoxSeries->setCurrentRow(series);
    QCOMPARE(dialog_->ListBoxChips->count(), parts);
    dialog_->ListBoxChips->setCurrentRow(part);
    QCOMPARE(dialog_->EditSelChip->text(), name);

    // BitBtnOKClick reports acceptance as a bool, so the selection can be checked without exec.
    QVERIFY(dialog_->BitBtnOKClick());
    QCOMPARE(QString::fromStdString(chip_.ChipName), name);
    // The series code and chip index are the list rows themselves.
    QCOMPARE(chip_.ChipSeriesCode, static_cast<uint8_t>(series));
    QCOMPARE(chip_.ChipIndex, static_cast<uint8_t>(part));
    QCOMPARE(chip_.MainFlashSize, flashSize);
  }

  void doubleClickSelectsAndKeepsTheDialogOpen() {
    dialog_->show();
    // Waiting for exposure lets the list lay out its rows, so visualItemRect gives a real target.
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    QListWidgetItem* item = dialog_->ListBoxChips->item(3);
    const QRect rect = dialog_->ListBoxChips->visualItemRect(item);
    // Mouse events for an item view go to its viewport, aimed at the centre of row 3.
    QTest::mouseClick(dialog_->ListBoxChips->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dialog_->ListBoxChips->viewport(), Qt::LeftButton, {}, rect.center());

    QCOMPARE(chip_.ChipName, std::string("XMC1100-T016F0064"));
    QCOMPARE(chip_.ChipIndex, uint8_t{3});
    QCOMPARE(chip_.MainFlashSize, 65536u);
    QVERIFY(dialog_->isVisible());
    // result() still holds 0, so the double click set no dialog result.
    QCOMPARE(dialog_->result(), 0);
  }

  // A typed name is taken as it stands; the lists give only the series code and the index.
  void typedNameOutsideTheCatalogue() {
    dialog_->FormShow();
    dialog_->ListBoxSeries->setCurrentRow(1);
    dialog_->EditSelChip->setText(QStringLiteral("XMC9999-ABCD0016"));
    QVERIFY(dialog_->BitBtnOKClick());
    QCOMPARE(chip_.ChipName, std::string("XMC9999-ABCD0016"));
    // 16384 is the typed name's last four digits, 0016, times 1024; it matches no catalogue row
    // chosen by the lists.
    QCOMPARE(chip_.MainFlashSize, 16384u);
    QCOMPARE(chip_.ChipSeriesCode, uint8_t{1});
    QCOMPARE(chip_.ChipIndex, uint8_t{0});
  }

  void refusedNameLeavesTheDialogOpen() {
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    // This first OK with the default name is accepted and hides the dialog, so it is shown again
    // before the refused try.
    dialog_->BitBtnOK->click();
    QCOMPARE(chip_.ChipName, std::string("XMC1100-T016F0008"));
    dialog_->show();
    dialog_->EditSelChip->setText(QStringLiteral("XMC1100-T016Fxyz"));
    dialog_->BitBtnOK->click();
    QVERIFY(dialog_->isVisible());
    // Exactly one message is expected, and it quotes the refused name. The earlier selection stays
    // in chip_.
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_.front().contains(QStringLiteral("XMC1100-T016Fxyz")));
    QCOMPARE(chip_.ChipName, std::string("XMC1100-T016F0008"));
    QCOMPARE(chip_.MainFlashSize, 8192u);
  }

 private:
  // chip_ is the descriptor the dialog fills. It is rebuilt by value in init.
  ChipDescriptor chip_;
  // mem_ is heap-held so init can swap in fresh memory images while the dialog still receives a
  // reference.
  std::unique_ptr<MemoryImages> mem_;
  std::unique_ptr<ChipSelectDialog> dialog_;
  // messages_ holds every text passed to ShowMessage during one test.
  QStringList messages_;
};

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(ChipSelectDialogTest)
#include "chip_select_dialog_test.moc"
