#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"

namespace tarvek {

// The text of the memory views' header row: empty over the address (0) and character (17)
// columns, "  0" to "  f" over the byte columns 1 to 16.
QString MemoryViewHeaderText(int column);

// Rows of 16 bytes of one image as the memory views show them: column 0 the address of the row's
// first byte ("0x%0.8x"), columns 1 to 16 the bytes ("%0.2x"), column 17 the bytes as characters
// (0x20 to 0x7F as themselves, anything else as "."). Model row 0 is the first row under the
// header row.
//
// Nothing is kept per cell: every cell is read from the image when the view asks for it, and a
// view asks only for the rows it shows, so "filling" 262,144 rows costs no more than filling one.
// A consequence is that the view shows what the image holds when it is drawn; the fill, refresh
// and update operations decide which rows exist and tell the view when to draw again.
//
// A row never reads outside its image: the row count is limited to the rows that start inside
// it, and the bytes of a last row that run past its end are left empty.
class HexRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kAddressColumn = 0;
  static constexpr int kFirstByteColumn = 1;
  static constexpr int kTextColumn = 17;
  static constexpr int kColumnCount = 18;
  static constexpr int kBytesPerRow = 16;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Horizontal: the header row's texts. Vertical: the row's address, so a view can keep the
  // address column in place while it scrolls sideways (see SetUpMemoryView).
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Back to the header row alone.
  void Clear();

  // The chip address shown in column 0 of `row`.
  uint32_t RowAddress(int row) const;

 protected:
  explicit HexRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

  // The image the rows are read from; lives as long as the model.
  virtual std::span<const uint8_t> Image() const = 0;

  // Replaces the rows: `rows` rows from image index `firstIndex`, the first labelled
  // `firstAddress`. Fewer rows when the image ends sooner.
  void ResetRows(size_t firstIndex, uint32_t firstAddress, uint64_t rows);

  // The rows [firstRow, lastRow] changed in the image; both are clipped to the rows shown.
  void RowsChanged(int64_t firstRow, int64_t lastRow);

  // The bytes of chip addresses [first, last] changed: only their cells and their rows'
  // character cells are drawn again. Bytes outside the rows shown are ignored.
  void BytesChanged(uint64_t first, uint64_t last);

  size_t firstIndex_ = 0;
  uint32_t firstAddress_ = 0;
  int rows_ = 0;
};

// The "Main Flash" view's rows over FlashImage: row r shows FlashImage from FlashImageOffset +
// 16 r, labelled FlashStartAddr + 16 r. The offset and start address are taken when the view is
// filled, so the rows stay where they were put until the next fill.
class FlashViewModel : public HexRowsModel {
  Q_OBJECT

 public:
  FlashViewModel(const MemoryImages& mem, const ChipDescriptor& chip, QObject* parent = nullptr);

  // Clears the view to its header row and shows ceil((last - first + 1) / 16) rows, always from
  // the flash start: `first` and `last` only decide the count (image indices after a load,
  // chip addresses after a read of the whole flash). No rows when last < first.
  void Fill(uint32_t first, uint32_t last);

  // Draws again, in place, the rows holding the chip addresses firstAddr to lastAddr; rows past
  // the last row shown are not added.
  void RefreshRows(uint32_t firstAddr, uint32_t lastAddr);

  // Draws again the byte cells of the `count` bytes from chip address `addr` (the on-line serial
  // number), and the character cells of their rows, which read the same bytes.
  void UpdateCells(uint32_t addr, uint32_t count);

 protected:
  std::span<const uint8_t> Image() const override;

 private:
  const MemoryImages& mem_;
  const ChipDescriptor& chip_;
};

// The "Data Flash" view's rows over EepImage: row r shows EepImage from index 16 r, labelled
// EepStartAddr + 16 r.
class EepViewModel : public HexRowsModel {
  Q_OBJECT

 public:
  EepViewModel(const MemoryImages& mem, const ChipDescriptor& chip, QObject* parent = nullptr);

  // Clears the view to its header row and shows EepSize / 16 whole rows (none below 16 bytes).
  void Fill();

 protected:
  std::span<const uint8_t> Image() const override;

 private:
  const MemoryImages& mem_;
  const ChipDescriptor& chip_;
};

}  // namespace tarvek
