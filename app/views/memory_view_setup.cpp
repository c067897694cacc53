/*
 * Picks a font in which the hexadecimal digits, the "x" and the blank all advance by one width,
 * then gives a table view the memory views' fixed layout. MemoryViewFont measures each candidate
 * with HexCharactersAlign: the desktop's fixed font first, then a list of common fixed-width
 * families, then any Latin family. SetUpMemoryView installs the model, that font at 11 pixels, the
 * text colour and the fixed header sizes, and it hides the model's address column because the
 * vertical header shows the address.
 */
#include "app/views/memory_view_setup.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "app/views/memory_view_models.h"

namespace tarvek {

namespace {

// True only when every character of the test string has the width of '0' and that width is above
// zero, so a font that measures everything as zero does not pass.
bool HexCharactersAlign(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QLatin1Char('0'));
  for (const QChar c : QStringLiteral("0123456789abcdefABCDEFx ")) {
    if (metrics.horizontalAdvance(c) != width) return false;
  }
  return width > 0;
}

}  // namespace

QFont MemoryViewFont(int pixelSize) {
  // The system's fixed font is tried first and wins whenever it aligns; the named families follow
  // in list order.
  QList<QFont> candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont)};
  for (const char* family :
       {"monospace", "DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono",
        "Courier New", "Nimbus Mono PS", "FreeMono", "Courier"}) {
    candidates.append(QFont(QString::fromLatin1(family)));
  }
  for (QFont& font : candidates) {
    // The monospace hint lets Qt's matching fall back to a fixed-width face when a family name is
    // not installed, and the test then measures whatever face was matched.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    if (HexCharactersAlign(font)) return font;
  }
  // Any other family of the desktop that serves.
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    if (HexCharactersAlign(font)) return font;
  }
  // When no font aligns, the desktop's fixed font is still returned; the first loop has already
  // given it the pixel size and the monospace hint.
  return candidates.front();
}

void SetUpMemoryView(QTableView* view, HexRowsModel* model, const QColor& text) {
  view->setModel(model);

  // Ten characters of an address have to fit the 73-pixel address column with the header's
  // margins, sixteen characters the 130-pixel character column.
  view->setFont(MemoryViewFont(11));

  QPalette palette = view->palette();
  palette.setColor(QPalette::Text, text);
  view->setPalette(palette);

  QHeaderView* columns = view->horizontalHeader();
  // The style's minimum would otherwise widen the 25-pixel byte columns.
  columns->setMinimumSectionSize(1);
  columns->setSectionResizeMode(QHeaderView::Fixed);
  // Every byte column takes this 25-pixel default, and the two resizeSection calls below override
  // only the address and character columns.
  columns->setDefaultSectionSize(kViewCellWidth);
  columns->setDefaultAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  columns->setFixedHeight(kViewRowHeight);
  columns->setHighlightSections(false);
  columns->resizeSection(HexRowsModel::kAddressColumn, kViewAddressWidth);
  columns->resizeSection(HexRowsModel::kTextColumn, kViewTextWidth);
  // Only the vertical header shows the address, and its fixed width below equals this column's.
  view->setColumnHidden(HexRowsModel::kAddressColumn, true);

  QHeaderView* rows = view->verticalHeader();
  rows->setVisible(true);
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(kViewRowHeight);
  rows->setDefaultAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  rows->setFixedWidth(kViewAddressWidth);
  rows->setHighlightSections(false);

  view->setCornerButtonEnabled(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::ContiguousSelection);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideNone);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Vertical scrolling moves by whole rows, so a row always starts at the top edge, while the
  // bytes scroll sideways by pixel.
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setShowGrid(true);
}

}  // namespace tarvek
