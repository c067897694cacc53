/*
 * Serves memory images to table views as rows of 16 bytes whose cell texts are built only when a
 * view asks. HexRowsModel formats the address, byte and character cells from whatever span a
 * subclass returns from Image, and turns fill and change requests into model resets or dataChanged
 * signals. FlashViewModel and EepViewModel choose the image and take the starting index and
 * address from the chip descriptor. The fields firstIndex_, firstAddress_ and rows_ are set by
 * ResetRows and Clear, and each change notice is clipped against them.
 */
#include "app/views/memory_view_models.h"

#include <algorithm>
#include <limits>

namespace tarvek {

namespace {

// Lowercase digits: bytes and addresses show as "3f" rather than "3F", and the header labels come
// from the same table.
constexpr char kHexDigits[] = "0123456789abcdef";

QString ByteText(uint8_t b) {
  // High nibble first, so 0xA7 gives "a7".
  const QChar text[2] = {QLatin1Char(kHexDigits[b >> 4]), QLatin1Char(kHexDigits[b & 0x0F])};
  return QString(text, 2);
}

QString AddressText(uint32_t address) {
  QChar text[10] = {QLatin1Char('0'), QLatin1Char('x')};
  for (int i = 0; i < 8; ++i) {
    // Eight digits, most significant first, shifting by 28, 24 and so on down to 0, so 0x1234
    // gives "0x00001234".
    text[2 + i] = QLatin1Char(kHexDigits[(address >> (28 - 4 * i)) & 0x0F]);
  }
  return QString(text, 10);
}

// Alignment as an int: the form every delegate and header reads back.
QVariant Alignment(Qt::Alignment alignment) {
  return static_cast<int>(alignment);
}

}  // namespace

QString MemoryViewHeaderText(int column) {
  if (column < HexRowsModel::kFirstByteColumn || column >= HexRowsModel::kTextColumn) return {};
  // Column 1 gives "  0" and column 16 gives "  f".
  return QStringLiteral("  ") + QLatin1Char(kHexDigits[column - HexRowsModel::kFirstByteColumn]);
}

int HexRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int HexRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

uint32_t HexRowsModel::RowAddress(int row) const {
  // Row 3 with firstAddress_ 0x8000 is labelled 0x8030.
  return firstAddress_ + static_cast<uint32_t>(row) * kBytesPerRow;
}

QVariant HexRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= kColumnCount) return {};
  const int column = index.column();
  if (role == Qt::TextAlignmentRole) {
    const bool byteColumn = column >= kFirstByteColumn && column < kTextColumn;
    return Alignment(Qt::AlignVCenter | (byteColumn ? Qt::AlignHCenter : Qt::AlignLeft));
  }
  if (role != Qt::DisplayRole) return {};
  if (column == kAddressColumn) return AddressText(RowAddress(index.row()));

  const std::span<const uint8_t> image = Image();
  // The image position comes from firstIndex_, not from the label address, so the two can differ
  // by an offset.
  const size_t rowStart = firstIndex_ + static_cast<size_t>(index.row()) * kBytesPerRow;
  if (column == kTextColumn) {
    QString text;
    text.reserve(kBytesPerRow);
    // Stops at the image end, so a short last row gives a shorter string instead of reading past
    // the image.
    for (size_t i = rowStart; i < rowStart + kBytesPerRow && i < image.size(); ++i) {
      const uint8_t b = image[i];
      text += (b >= 0x20 && b <= 0x7F) ? QChar(static_cast<char16_t>(b)) : QChar(u'.');
    }
    return text;
  }
  const size_t i = rowStart + static_cast<size_t>(column - kFirstByteColumn);
  // Byte cells past the image end stay empty.
  if (i >= image.size()) return {};
  return ByteText(image[i]);
}

QVariant HexRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (section < 0 || section >= rows_) return {};
    if (role == Qt::DisplayRole) return AddressText(RowAddress(section));
    if (role == Qt::TextAlignmentRole) return Alignment(Qt::AlignVCenter | Qt::AlignLeft);
    return {};
  }
  if (role == Qt::DisplayRole) return MemoryViewHeaderText(section);
  if (role == Qt::TextAlignmentRole) return Alignment(Qt::AlignVCenter | Qt::AlignLeft);
  return {};
}

Qt::ItemFlags HexRowsModel::flags(const QModelIndex& index) const {
  // The views only show the images; nothing is typed into them.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void HexRowsModel::Clear() {
  // Already empty: no reset is sent to the views.
  if (rows_ == 0) return;
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

void HexRowsModel::ResetRows(size_t firstIndex, uint32_t firstAddress, uint64_t rows) {
  const size_t imageSize = Image().size();
  const uint64_t rowsInImage =
      firstIndex < imageSize ? (imageSize - firstIndex + kBytesPerRow - 1) / kBytesPerRow : 0;
  // Also capped at the int maximum, because rows_ and Qt row numbers are int.
  rows = std::min<uint64_t>({rows, rowsInImage, std::numeric_limits<int>::max()});
  beginResetModel();
  firstIndex_ = firstIndex;
  firstAddress_ = firstAddress;
  rows_ = static_cast<int>(rows);
  endResetModel();
}

void HexRowsModel::RowsChanged(int64_t firstRow, int64_t lastRow) {
  firstRow = std::max<int64_t>(firstRow, 0);
  // With no rows shown, lastRow becomes -1 and nothing is emitted.
  lastRow = std::min<int64_t>(lastRow, rows_ - 1);
  if (firstRow > lastRow) return;
  emit dataChanged(index(static_cast<int>(firstRow), 0),
                   index(static_cast<int>(lastRow), kColumnCount - 1), {Qt::DisplayRole});
}

void HexRowsModel::BytesChanged(uint64_t first, uint64_t last) {
  if (rows_ == 0) return;
  const uint64_t shownFirst = firstAddress_;
  // With firstAddress_ 0x1000 and 2 rows, the shown range ends at 0x101F.
  const uint64_t shownLast = shownFirst + static_cast<uint64_t>(rows_) * kBytesPerRow - 1;
  first = std::max(first, shownFirst);
  last = std::min(last, shownLast);
  if (first > last) return;
  // For first 0x1005 and last 0x1012: rows 0 and 1, row 0 covering byte columns 5 to 15 and row 1
  // covering 0 to 2, each offset by kFirstByteColumn.
  const auto firstRow = static_cast<int>((first - shownFirst) / kBytesPerRow);
  const auto lastRow = static_cast<int>((last - shownFirst) / kBytesPerRow);
  for (int row = firstRow; row <= lastRow; ++row) {
    const int firstColumn =
        row == firstRow ? static_cast<int>((first - shownFirst) % kBytesPerRow) : 0;
    const int lastColumn =
        row == lastRow ? static_cast<int>((last - shownFirst) % kBytesPerRow) : kBytesPerRow - 1;
    emit dataChanged(index(row, kFirstByteColumn + firstColumn),
                     index(row, kFirstByteColumn + lastColumn), {Qt::DisplayRole});
    emit dataChanged(index(row, kTextColumn), index(row, kTextColumn), {Qt::DisplayRole});
  }
}

FlashViewModel::FlashViewModel(const MemoryImages& mem, const ChipDescriptor& chip, QObject* parent)
    : HexRowsModel(parent), mem_(mem), chip_(chip) {}

std::span<const uint8_t> FlashViewModel::Image() const {
  return {mem_.FlashImage.data(), mem_.FlashImage.size()};
}

void FlashViewModel::Fill(uint32_t first, uint32_t last) {
  const uint64_t rows =
      last < first ? 0 : (uint64_t{last} - first + 1 + kBytesPerRow - 1) / kBytesPerRow;
  ResetRows(chip_.FlashImageOffset, chip_.FlashStartAddr, rows);
}

void FlashViewModel::RefreshRows(uint32_t firstAddr, uint32_t lastAddr) {
  // A range that ends below the first shown address draws nothing.
  if (lastAddr < firstAddr || lastAddr < firstAddress_) return;
  const int64_t firstRow =
      firstAddr <= firstAddress_ ? 0 : (int64_t{firstAddr} - firstAddress_) / kBytesPerRow;
  const int64_t lastRow = (int64_t{lastAddr} - firstAddress_) / kBytesPerRow;
  RowsChanged(firstRow, lastRow);
}

void FlashViewModel::UpdateCells(uint32_t addr, uint32_t count) {
  if (count == 0) return;
  // The end is computed in 64 bits, so an addr near the top plus count does not wrap.
  BytesChanged(addr, uint64_t{addr} + count - 1);
}

EepViewModel::EepViewModel(const MemoryImages& mem, const ChipDescriptor& chip, QObject* parent)
    : HexRowsModel(parent), mem_(mem), chip_(chip) {}

std::span<const uint8_t> EepViewModel::Image() const {
  return {mem_.EepImage.data(), mem_.EepImage.size()};
}

void EepViewModel::Fill() {
  // Integer division drops a partial last row, so an EepSize of 40 gives 2 rows.
  ResetRows(0, chip_.EepStartAddr, chip_.EepSize / kBytesPerRow);
}

}  // namespace tarvek
