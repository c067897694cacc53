/*
 * Qt Test checks of the hex-dump table models for main flash and data flash, built over a
 * MemoryImages buffer and a ChipDescriptor. Each test builds a Chip64k fixture, which selects a 64
 * KB catalogue chip over a blank image set, fills a model over a range and reads cells back
 * through Cell, or spies on the model's signals to see which cells a refresh reports, turned into
 * text by Range. As the tests show, each row holds 16 bytes in 18 columns: the address label in
 * column 0, one lowercase hex byte in each of columns 1 to 16, and the bytes as characters in
 * column 17. Fill, RefreshRows and UpdateCells differ in the signals they emit: Fill and Clear
 * reset the model, while the other two only report changed cells.
 */
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/views/memory_view_models.h"
#include "core/chip_selection.h"

using tarvek::ChipDescriptor;
using tarvek::EepViewModel;
using tarvek::FlashViewModel;
using tarvek::HexRowsModel;
using tarvek::MemoryImages;

namespace {

// The flash start address of the selected chip, as the first row label 0x10001000 shows.
constexpr uint32_t kFlashStart = 0x10001000;

// A selected 64 KB chip over a whole, blank image set.
struct Chip64k {
  // SelectCatalogueChip returns a refusal message on failure; the run stops with qFatal since no
  // test can go on without the chip.
  Chip64k() {
    const auto refusal = tarvek::SelectCatalogueChip(chip, *mem, "XMC1404-F064X0064");
    if (refusal) qFatal("chip not selected: %s", refusal->c_str());
  }
  // Turns a chip address into an image index, e.g. kFlashStart + 0x25 gives FlashImageOffset +
  // 0x25.
  uint8_t& Flash(uint32_t address) {
    return mem->FlashImage[chip.FlashImageOffset + (address - chip.FlashStartAddr)];
  }
  ChipDescriptor chip;
  // The images live on the heap and are owned by the fixture.
  std::unique_ptr<MemoryImages> mem = std::make_unique<MemoryImages>();
};

// The display text of one cell; a cell with no data gives an empty string.
QString Cell(const HexRowsModel& model, int row, int column) {
  return model.data(model.index(row, column)).toString();
}

// The cells a dataChanged signal covered: "row,column-row,column".
QString Range(const QList<QVariant>& arguments) {
  // A dataChanged signal carries the top-left and bottom-right indexes as its first two arguments.
  const auto topLeft = arguments.at(0).value<QModelIndex>();
  const auto bottomRight = arguments.at(1).value<QModelIndex>();
  return QStringLiteral("%1,%2-%3,%4")
      .arg(topLeft.row())
      .arg(topLeft.column())
      .arg(bottomRight.row())
      .arg(bottomRight.column());
}

}  // namespace

class MemoryViewModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void headerRowTexts() {
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    // Header texts: column c shows the hex digit c - 1 padded to three characters, so column 11
    // reads "  a"; the label and text columns have no header.
    QCOMPARE(model.columnCount(), 18);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("  0"));
    QCOMPARE(model.headerData(11, Qt::Horizontal).toString(), QStringLiteral("  a"));
    QCOMPARE(model.headerData(16, Qt::Horizontal).toString(), QStringLiteral("  f"));
    QCOMPARE(model.headerData(17, Qt::Horizontal).toString(), QString());
  }

  void byteCells_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QChar>("character");
    // Bytes 0x20 to 0x7F show as themselves, 0x7F included; everything below 0x20 or above 0x7F
    // shows as a dot.
    QTest::newRow("0x7f as itself") << 0x7F << "7f" << QChar(0x7F);
    QTest::newRow("0x80 as dot") << 0x80 << "80" << QChar(u'.');
    QTest::newRow("0x1f as dot") << 0x1F << "1f" << QChar(u'.');
    QTest::newRow("blank 0x20") << 0x20 << "20" << QChar(u' ');
    QTest::newRow("letter") << 0x4B << "4b" << QChar(u'K');
    QTest::newRow("0x00 as dot") << 0x00 << "00" << QChar(u'.');
    QTest::newRow("0xff as dot") << 0xFF << "ff" << QChar(u'.');
  }
  void byteCells() {
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QFETCH(QChar, character);
    Chip64k c;
    // Row 2, offset 5: column 6 and character 5.
    c.Flash(kFlashStart + 0x25) = static_cast<uint8_t>(byte);
    FlashViewModel model(*c.mem, c.chip);
    // Fill here takes image indexes, from the chip's image offset over PrgDataSize bytes.
    model.Fill(c.chip.FlashImageOffset, c.chip.FlashImageOffset + c.mem->PrgDataSize - 1);

    QCOMPARE(Cell(model, 2, 0), QStringLiteral("0x10001020"));
    QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("0x10001020"));
    QCOMPARE(Cell(model, 2, 6), hex);
    // The byte before it is still blank 0xFF, which also makes the first five characters dots.
    QCOMPARE(Cell(model, 2, 5), QStringLiteral("ff"));
    const QString text = Cell(model, 2, 17);
    QCOMPARE(text.size(), 16);
    QCOMPARE(text.at(5), character);
    QCOMPARE(text.left(5), QStringLiteral("....."));
  }

  void dataFlashRowsFromEepStart() {
    Chip64k c;
    c.chip.EepSize = 256;
    c.chip.EepStartAddr = 0x10E00000;
    // Index 0x31 is row 3, offset 1: hex column 2 reads "41", character 1 is 'A', and the label is
    // EepStartAddr + 0x30.
    c.mem->EepImage[0x31] = 'A';
    EepViewModel model(*c.mem, c.chip);
    model.Fill();
    QCOMPARE(Cell(model, 3, 0), QStringLiteral("0x10e00030"));
    QCOMPARE(Cell(model, 3, 2), QStringLiteral("41"));
    QCOMPARE(Cell(model, 3, 17), QStringLiteral(".A.............."));
  }

  void flashRowCounts_data() {
    QTest::addColumn<int>("kind");  // 0: image indices over PrgDataSize, 1: the chip's addresses
    QTest::addColumn<uint32_t>("prgDataSize");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastLabel");
    // 1024 bytes make 64 rows whose last label is 0x10001000 + 63 * 16 = 0x100013f0; 0x1300 bytes
    // make 0x130 rows ending at 0x100022f0.
    QTest::newRow("loaded 1 KB") << 0 << 1024u << 64 << "0x100013f0";
    QTest::newRow("loaded 0x1300 bytes") << 0 << 0x1300u << 0x130 << "0x100022f0";
    // The chip's 64 KB address range gives 4096 rows, the last at 0x10001000 + 0xfff0 =
    // 0x10010ff0.
    QTest::newRow("64 KB read from the chip") << 1 << 0u << 4096 << "0x10010ff0";
  }
  void flashRowCounts() {
    QFETCH(int, kind);
    QFETCH(uint32_t, prgDataSize);
    QFETCH(int, rows);
    QFETCH(QString, lastLabel);
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    if (kind == 0) {
      model.Fill(c.chip.FlashImageOffset, c.chip.FlashImageOffset + prgDataSize - 1);
    } else {
      model.Fill(c.chip.FlashStartAddr, c.chip.FlashEndAddr);
    }
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(Cell(model, 0, 0), QStringLiteral("0x10001000"));
    QCOMPARE(Cell(model, rows - 1, 0), lastLabel);
  }

  void partialRowCountsAsWholeRow() {
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    // 1000 bytes are 62.5 rows, rounded up to 63.
    model.Fill(100, 100 + 1000 - 1);  // 62.5 rows of bytes
    QCOMPARE(model.rowCount(), 63);
    // The first address only decides the count: the rows begin at the flash start.
    QCOMPARE(Cell(model, 0, 0), QStringLiteral("0x10001000"));
  }

  void fillClearsToHeaderRow() {
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    model.Fill(c.chip.FlashStartAddr, c.chip.FlashEndAddr);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // A last index below the first gives no rows, while 0 to 15 gives exactly one; each of the
    // three calls after the spy emits one model reset.
    model.Fill(10, 9);
    QCOMPARE(model.rowCount(), 0);
    model.Fill(0, 15);
    QCOMPARE(model.rowCount(), 1);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.count(), 3);
  }

  // A request for more rows than the image holds shows the rows that start inside it; the last
  // row's bytes past the image end stay empty.
  void rowsStayInsideTheImage() {
    ChipDescriptor chip;
    chip.FlashImageOffset = 4096;
    chip.FlashStartAddr = kFlashStart;
    MemoryImages mem(4096 + 100);
    mem.FlashImage.back() = 'Z';
    FlashViewModel model(mem, chip);
    model.Fill(0, 0xFFFFFFFF);
    // The image holds 100 bytes past offset 4096, so 7 rows: the seventh starts at byte 96 and
    // holds only bytes 96 to 99.
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(Cell(model, 6, 0), QStringLiteral("0x10001060"));
    // The last image byte 'Z' lands in hex column 4; column 5 and the whole of row 7 have no data.
    QCOMPARE(Cell(model, 6, 4), QStringLiteral("5a"));
    QVERIFY(!model.data(model.index(6, 5)).isValid());
    QCOMPARE(Cell(model, 6, 17), QStringLiteral("...Z"));
    QVERIFY(!model.data(model.index(7, 1)).isValid());

    // Changing the descriptor after construction takes effect at the next Fill, so the model reads
    // the descriptor it was given.
    chip.FlashImageOffset = 0x10000;  // past the end of this image
    model.Fill(0, 0xFFFF);
    QCOMPARE(model.rowCount(), 0);
  }

  void wholeImageRowsReadTheLastByte() {
    Chip64k c;
    c.mem->FlashImage.back() = 0x5A;
    FlashViewModel model(*c.mem, c.chip);
    // A range reaching the end of the address space is cut at the image end; the last label
    // 0x10400ff0 means 0x40000 rows of 16 bytes.
    model.Fill(0, 0xFFFFFFFF);
    QCOMPARE(model.rowCount(), static_cast<int>((MemoryImages::kFlashImageSize - 4096) / 16));
    const int last = model.rowCount() - 1;
    QCOMPARE(Cell(model, last, 0), QStringLiteral("0x10400ff0"));
    QCOMPARE(Cell(model, last, 16), QStringLiteral("5a"));
    QCOMPARE(Cell(model, last, 17), QStringLiteral("...............Z"));
  }

  void refreshRows_data() {
    QTest::addColumn<uint32_t>("first");
    QTest::addColumn<uint32_t>("last");
    QTest::addColumn<QStringList>("ranges");
    // One byte at 0x105 refreshes the whole of row 16, columns 0 to 17.
    QTest::newRow("one byte") << kFlashStart + 0x105 << kFlashStart + 0x105
                              << QStringList{"16,0-16,17"};
    // A range spanning rows 1 to 3 is reported as one signal covering all three rows.
    QTest::newRow("across rows") << kFlashStart + 0x1F << kFlashStart + 0x31
                                 << QStringList{"1,0-3,17"};
    // Ranges are clamped to the 64 shown rows and to row 0; a range wholly past the last row or
    // with first above last emits nothing.
    QTest::newRow("reaching past the last row")
        << kFlashStart + 0x3F8 << kFlashStart + 0x800 << QStringList{"63,0-63,17"};
    QTest::newRow("below the flash start")
        << kFlashStart - 0x40 << kFlashStart + 0x5 << QStringList{"0,0-0,17"};
    QTest::newRow("past the last row")
        << kFlashStart + 0x400 << kFlashStart + 0x4FF << QStringList{};
    QTest::newRow("reversed") << kFlashStart + 0x20 << kFlashStart + 0x10 << QStringList{};
  }
  void refreshRows() {
    QFETCH(uint32_t, first);
    QFETCH(uint32_t, last);
    QFETCH(QStringList, ranges);
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    model.Fill(c.chip.FlashImageOffset, c.chip.FlashImageOffset + 1024 - 1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The byte is written before the refresh, and cell (16, 6) shows it in every row of the table,
    // since cells read the image when asked.
    c.Flash(kFlashStart + 0x105) = 0x31;
    model.RefreshRows(first, last);

    QStringList got;
    for (const auto& arguments : changed) got << Range(arguments);
    QCOMPARE(got, ranges);
    QCOMPARE(model.rowCount(), 64);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Cell(model, 16, 6), QStringLiteral("31"));
  }

  void updateCells_data() {
    QTest::addColumn<uint32_t>("address");
    QTest::addColumn<uint32_t>("count");
    QTest::addColumn<QStringList>("ranges");
    // Four bytes from offset 4 of row 16 report hex columns 5 to 8, then the text column as a
    // second signal.
    QTest::newRow("inside a row") << kFlashStart + 0x104 << 4u
                                  << QStringList{"16,5-16,8", "16,17-16,17"};
    QTest::newRow("across a row end")
        << kFlashStart + 0x1E << 4u
        << QStringList{"1,15-1,16", "1,17-1,17", "2,1-2,2", "2,17-2,17"};
    QTest::newRow("last bytes shown")
        << kFlashStart + 0x3FE << 4u << QStringList{"63,15-63,16", "63,17-63,17"};
    QTest::newRow("past the last row") << kFlashStart + 0x400 << 4u << QStringList{};
    // Only the two bytes at and after the flash start are reported; the two below it are dropped.
    QTest::newRow("before the flash start")
        << kFlashStart - 2 << 4u << QStringList{"0,1-0,2", "0,17-0,17"};
    QTest::newRow("no bytes") << kFlashStart << 0u << QStringList{};
    // Four bytes from 0xFFFFFFFE would run past the top of the address space, and no cell is
    // reported.
    QTest::newRow("at the top of the address space") << 0xFFFFFFFEu << 4u << QStringList{};
  }
  void updateCells() {
    QFETCH(uint32_t, address);
    QFETCH(uint32_t, count);
    QFETCH(QStringList, ranges);
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    model.Fill(c.chip.FlashImageOffset, c.chip.FlashImageOffset + 1024 - 1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.UpdateCells(address, count);

    QStringList got;
    for (const auto& arguments : changed) got << Range(arguments);
    QCOMPARE(got, ranges);
    QCOMPARE(model.rowCount(), 64);
    QCOMPARE(reset.count(), 0);
  }

  void updateCellsOfAnEmptyView() {
    Chip64k c;
    FlashViewModel model(*c.mem, c.chip);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // With no rows filled, neither update call may emit anything or add rows.
    model.UpdateCells(kFlashStart, 4);
    model.RefreshRows(kFlashStart, kFlashStart + 0xFF);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.rowCount(), 0);
  }

  void dataFlashFill_data() {
    QTest::addColumn<uint32_t>("eepSize");
    QTest::addColumn<uint8_t>("fill");
    QTest::addColumn<int>("pokeIndex");  // -1: none
    QTest::addColumn<uint8_t>("pokeValue");
    QTest::addColumn<int>("rows");
    // Whether that data is programmed is the station's to decide (DataFlashToProgram).
    QTest::newRow("all 0xff") << 4096u << uint8_t{0xFF} << -1 << uint8_t{0} << 256;
    QTest::newRow("one 0x5a") << 4096u << uint8_t{0xFF} << 100 << uint8_t{0x5A} << 256;
    QTest::newRow("0x5a in the last byte shown")
        << 4096u << uint8_t{0x00} << 4095 << uint8_t{0x5A} << 256;
    QTest::newRow("partial row not shown") << 40u << uint8_t{0xFF} << 35 << uint8_t{0x5A} << 2;
    QTest::newRow("below one row") << 15u << uint8_t{0xFF} << 3 << uint8_t{0x5A} << 0;
    QTest::newRow("no data flash") << 0u << uint8_t{0xFF} << 0 << uint8_t{0x5A} << 0;
    // A data flash larger than the image is cut to 4096 rows, 64 KB.
    QTest::newRow("larger than the image")
        << 0x20000u << uint8_t{0xFF} << 0xFFFF << uint8_t{0x5A} << 4096;
  }
  void dataFlashFill() {
    QFETCH(uint32_t, eepSize);
    QFETCH(uint8_t, fill);
    QFETCH(int, pokeIndex);
    QFETCH(uint8_t, pokeValue);
    QFETCH(int, rows);
    Chip64k c;
    c.chip.EepSize = eepSize;
    c.chip.EepStartAddr = 0;
    std::fill(c.mem->EepImage.begin(), c.mem->EepImage.end(), fill);
    if (pokeIndex >= 0) c.mem->EepImage[static_cast<size_t>(pokeIndex)] = pokeValue;
    EepViewModel model(*c.mem, c.chip);

    model.Fill();
    QCOMPARE(model.rowCount(), rows);
    // The last row shown must have its sixteenth byte, so no shown row is partial.
    if (rows > 0) QVERIFY(model.data(model.index(rows - 1, 16)).isValid());
  }
};

// Creates the application object and runs every private slot as a test; the moc include is needed
// for the Q_OBJECT class defined in this file.
QTEST_MAIN(MemoryViewModelsTest)
#include "memory_view_models_test.moc"
