#pragma once

#include <QColor>
#include <QFont>

class QTableView;

namespace tarvek {

class HexRowsModel;

// Text colours of the two memory views.
inline QColor FlashViewTextColour() {
  return QColor(0x00, 0x00, 0x80);
}  // navy
inline QColor EepViewTextColour() {
  return QColor(0x00, 0x80, 0x00);
}  // green

// Layout of the memory views, sizes in pixels.
inline constexpr int kViewCellWidth = 25;
inline constexpr int kViewAddressWidth = 73;
inline constexpr int kViewTextWidth = 130;
inline constexpr int kViewRowHeight = 20;

// Shows `model` in `view` with the memory views' layout: the header row above the rows, cells
// 25 wide and rows 20 high, the address column 73 and the character column 130 wide, a font in
// which every hexadecimal digit and the blank are of one width (see MemoryViewFont) and `text` as
// the text colour; read-only.
//
// The address column stays in place while the bytes scroll sideways: the address is drawn in the
// view's vertical header (the model gives it as the rows' header data) and the model's column 0,
// which holds the same text, is hidden. A header is never scrolled sideways, so this needs no
// second view laid over the first, and the header's empty corner is the header row's empty cell
// over the addresses.
//
// Every row has the same fixed height and no column is sized from its contents, so the view never
// measures rows: 262,144 rows of a 4 MB image scroll as fast as 64.
void SetUpMemoryView(QTableView* view, HexRowsModel* model, const QColor& text);

// The views' font at `pixelSize`: the first of the desktop's fixed font, its "monospace", and a
// list of common fixed-width families, in which the digits 0-9, a-f and A-F, the "x" of an address
// and the blank all advance by the same width, so that the bytes stand in columns. What Qt calls
// fixed pitch is no test of that: some fonts with digits of one width are not, by its measure.
QFont MemoryViewFont(int pixelSize);

}  // namespace tarvek
