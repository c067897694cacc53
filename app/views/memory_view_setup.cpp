#include "app/views/memory_view_setup.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "app/views/memory_view_models.h"

namespace tarvek {

void SetUpMemoryView(QTableView* view, HexRowsModel* model, const QColor& text) {
  view->setModel(model);

  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  // Ten characters of an address have to fit the 73-pixel address column with the header's
  // margins, sixteen characters the 130-pixel character column.
  font.setPixelSize(11);
  view->setFont(font);

  QPalette palette = view->palette();
  palette.setColor(QPalette::Text, text);
  view->setPalette(palette);

  QHeaderView* columns = view->horizontalHeader();
  // The style's minimum would otherwise widen the 25-pixel byte columns.
  columns->setMinimumSectionSize(1);
  columns->setSectionResizeMode(QHeaderView::Fixed);
  columns->setDefaultSectionSize(kViewCellWidth);
  columns->setDefaultAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  columns->setFixedHeight(kViewRowHeight);
  columns->setHighlightSections(false);
  columns->resizeSection(HexRowsModel::kAddressColumn, kViewAddressWidth);
  columns->resizeSection(HexRowsModel::kTextColumn, kViewTextWidth);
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
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setShowGrid(true);
}

}  // namespace tarvek
