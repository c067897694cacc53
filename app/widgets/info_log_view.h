#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

// The information log: read-only, blue text on the window's face colour, a vertical scroll bar,
// and a context menu to clear it or copy the selected text. Lines are only appended, and the view
// keeps the newest kShownLines of them: a shift at line rate logs hundreds of thousands, which
// the production log keeps on disk, and a view holding them all would grow for as long as the
// station runs.
class InfoLogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  // About twenty minutes of ten units at line rate.
  static constexpr int kShownLines = 10000;

  explicit InfoLogView(QWidget* parent = nullptr);

  // Appends one line as it stands; an empty text adds a blank line. A view showing its last line
  // scrolls to the new one when control returns to the event loop.
  void AppendLine(const QString& line);
  // Every line, oldest first (empty after ClearInformation).
  QStringList Lines() const;
  int LineCount() const { return lineCount_; }

  // "Clear Information": removes every line.
  void ClearInformation();
  // "Copy Information": copies the selected text to the clipboard; with nothing selected the
  // clipboard keeps what it held.
  void CopyInformation();

  // The context menu's items, in menu order.
  QAction* ClearInfoAction;
  QAction* CopyInfoAction;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ScrollToEndLater();

  QMenu* menu_;
  int lineCount_ = 0;
  bool scrollToEndPending_ = false;
};
