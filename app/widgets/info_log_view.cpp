#include "app/widgets/info_log_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>

InfoLogView::InfoLogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setMaximumBlockCount(kShownLines);

  QPalette colours = palette();
  colours.setColor(QPalette::Text, Qt::blue);
  colours.setColor(QPalette::Base, colours.color(QPalette::Window));
  setPalette(colours);

  menu_ = new QMenu(this);
  ClearInfoAction = menu_->addAction(QStringLiteral("Clear Information"));
  CopyInfoAction = menu_->addAction(QStringLiteral("Copy Information"));
  ClearInfoAction->setObjectName(QStringLiteral("ClearInformation"));
  CopyInfoAction->setObjectName(QStringLiteral("CopyInformation"));
  connect(ClearInfoAction, &QAction::triggered, this, &InfoLogView::ClearInformation);
  connect(CopyInfoAction, &QAction::triggered, this, &InfoLogView::CopyInformation);
}

void InfoLogView::AppendLine(const QString& line) {
  QScrollBar* bar = verticalScrollBar();
  const bool followTail = scrollToEndPending_ || bar->value() >= bar->maximum();
  // The empty document already holds one empty block, which takes the first line; counting the
  // lines ourselves keeps a blank first line (a command after a clear starts with one).
  QTextCursor cursor(document());
  // One edit for the line: the document reports one change, and the cursor skips working out its
  // horizontal place, which would lay the line out once more.
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  if (lineCount_ > 0) cursor.insertBlock();
  cursor.insertText(line);
  cursor.endEditBlock();
  lineCount_ = std::min(lineCount_ + 1, kShownLines);
  if (followTail) ScrollToEndLater();
}

// Ten units finishing together log dozens of lines in one turn of the event loop; scrolling the
// view for each would move its pixels each time. One scroll after the turn shows the same end.
void InfoLogView::ScrollToEndLater() {
  if (scrollToEndPending_) return;
  scrollToEndPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scrollToEndPending_ = false;
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
      },
      Qt::QueuedConnection);
}

QStringList InfoLogView::Lines() const {
  QStringList lines;
  if (lineCount_ == 0) return lines;
  lines.reserve(lineCount_);
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines.append(block.text());
  }
  return lines;
}

void InfoLogView::ClearInformation() {
  clear();
  lineCount_ = 0;
}

void InfoLogView::CopyInformation() {
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) return;
  QGuiApplication::clipboard()->setText(cursor.selection().toPlainText());
}

void InfoLogView::contextMenuEvent(QContextMenuEvent* event) {
  menu_->exec(event->globalPos());
}
