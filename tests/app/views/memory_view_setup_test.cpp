#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <memory>

#include "app/views/memory_view_models.h"
#include "app/views/memory_view_setup.h"
#include "core/chip_selection.h"

using tarvek::ChipDescriptor;
using tarvek::FlashViewModel;
using tarvek::MemoryImages;

class MemoryViewSetupTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    mem_ = std::make_unique<MemoryImages>();
    chip_ = ChipDescriptor{};
    QVERIFY(!tarvek::SelectCatalogueChip(chip_, *mem_, "XMC1404-F064X0064"));
    model_ = std::make_unique<FlashViewModel>(*mem_, chip_);
    view_ = std::make_unique<QTableView>();
    tarvek::SetUpMemoryView(view_.get(), model_.get(), tarvek::FlashViewTextColour());
  }
  void cleanup() {
    view_.reset();
    model_.reset();
  }

  void layout() {
    model_->Fill(chip_.FlashImageOffset, chip_.FlashImageOffset + 1024 - 1);
    QHeaderView* columns = view_->horizontalHeader();
    QCOMPARE(view_->columnWidth(1), 25);
    QCOMPARE(view_->columnWidth(16), 25);
    QCOMPARE(view_->columnWidth(17), 130);
    QCOMPARE(view_->rowHeight(0), 20);
    QCOMPARE(view_->rowHeight(63), 20);
    QCOMPARE(columns->sectionResizeMode(17), QHeaderView::Fixed);
    QCOMPARE(view_->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(view_->palette().color(QPalette::Text), QColor(0, 0, 128));
    // The bytes stand in columns: every hexadecimal digit, the "x" of an address and the blank
    // advance by one width in the font the view draws with, whatever fonts the desktop has.
    const QFontMetrics metrics(view_->font());
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    QVERIFY(digit > 0);
    for (const QChar c : QStringLiteral("0123456789abcdefABCDEFx ")) {
      QVERIFY2(
          metrics.horizontalAdvance(c) == digit,
          qPrintable(QStringLiteral("'%1' in %2").arg(c).arg(QFontInfo(view_->font()).family())));
    }
    QCOMPARE(view_->editTriggers(), QAbstractItemView::NoEditTriggers);
  }

  // The address column is the vertical header: a sideways scroll moves the bytes under the
  // header row but never the addresses.
  void addressesStayWhileBytesScroll() {
    model_->Fill(chip_.FlashImageOffset, chip_.FlashImageOffset + 1024 - 1);
    view_->resize(200, 300);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QHeaderView* addresses = view_->verticalHeader();
    QVERIFY(addresses->isVisible());
    QCOMPARE(addresses->width(), 73);
    QVERIFY(view_->isColumnHidden(0));
    const int addressX = addresses->geometry().x();
    const int firstByteX = view_->columnViewportPosition(1);

    view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->maximum());
    QVERIFY(view_->columnViewportPosition(1) < firstByteX);
    QCOMPARE(addresses->geometry().x(), addressX);
    QCOMPARE(addresses->isVisible(), true);
    QCOMPARE(model_->headerData(5, Qt::Vertical).toString(), QStringLiteral("0x10001050"));
  }

  // 262,144 rows: the view keeps one height for all of them and shows the last ones on request.
  void wholeImageScrollsToItsEnd() {
    model_->Fill(0, 0xFFFFFFFF);
    view_->resize(600, 400);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QCOMPARE(view_->verticalHeader()->length(), model_->rowCount() * 20);
    view_->scrollToBottom();
    const int lastShown = view_->rowAt(view_->viewport()->height() - 1);
    QVERIFY(lastShown >= model_->rowCount() - 2);
    QCOMPARE(view_->rowHeight(model_->rowCount() - 1), 20);
    // Drawing the last rows reads the image's last bytes.
    view_->grab();
  }

 private:
  std::unique_ptr<MemoryImages> mem_;
  ChipDescriptor chip_;
  std::unique_ptr<FlashViewModel> model_;
  std::unique_ptr<QTableView> view_;
};

QTEST_MAIN(MemoryViewSetupTest)
#include "memory_view_setup_test.moc"
