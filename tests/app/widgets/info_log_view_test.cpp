/*
 * Drives an InfoLogView shown on screen through its public calls, context-menu actions, keyboard
 * and scroll bar, and checks the lines it reports back. init gives each test a fresh 400 by 300
 * window and waits until it is exposed, so scrolling and key clicks act on a laid-out widget;
 * cleanup deletes it. The data-driven test appends lists of lines, blanks included, and expects
 * Lines() to return them unchanged. The other tests check clearing, copying to the system
 * clipboard, read-only input, the kShownLines cap and when the view follows the newest line.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include "app/widgets/info_log_view.h"

class InfoLogViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void linesAreKeptAsWritten_data();
  void linesAreKeptAsWritten();
  void clearRemovesEveryLine();
  void copyWithoutSelectionLeavesClipboard();
  void copySelectionOverSeveralLines();
  void contextMenuItemsRunTheCommands();
  void operatorCannotEdit();
  void followsTheNewestLine();

 private:
  InfoLogView* log_ = nullptr;
};

// A new view for every test, so lines, cursor, clipboard use and scroll position never carry over
// from one test to the next.
void InfoLogViewTest::init() {
  log_ = new InfoLogView;
  log_->resize(400, 300);
  log_->show();
  QVERIFY(QTest::qWaitForWindowExposed(log_));
}

void InfoLogViewTest::cleanup() {
  delete log_;
  log_ = nullptr;
}

// Each row is appended in order; the blank rows check that empty strings count in LineCount and
// come back from Lines at the same place, and the last row that trailing spaces are not trimmed.
void InfoLogViewTest::linesAreKeptAsWritten_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("one") << QStringList{"> 14:03:27 Hello"};
  QTest::newRow("blank first") << QStringList{"", "> 14:03:27 开始芯片查空......"};
  QTest::newRow("blank in between") << QStringList{"a", "", "b"};
  QTest::newRow("blank last") << QStringList{"a", ""};
  QTest::newRow("only blank") << QStringList{""};
  QTest::newRow("trailing blanks kept") << QStringList{"Hello ZentroVuzU-MAR User! ------ "};
}

void InfoLogViewTest::linesAreKeptAsWritten() {
  QFETCH(QStringList, lines);
  for (const QString& line : lines) log_->AppendLine(line);
  QCOMPARE(log_->LineCount(), lines.size());
  QCOMPARE(log_->Lines(), lines);
}

// A hundred lines give the clear a full document to empty; checking toPlainText as well as Lines
// covers both the widget's text and the kept line list.
void InfoLogViewTest::clearRemovesEveryLine() {
  for (int i = 0; i < 100; ++i) log_->AppendLine(QString::number(i));
  log_->ClearInformation();
  QCOMPARE(log_->LineCount(), 0);
  QVERIFY(log_->Lines().isEmpty());
  QVERIFY(log_->toPlainText().isEmpty());
  // A command after a clear starts with its blank line; it must not vanish into the empty page.
  log_->AppendLine(QString());
  log_->AppendLine(QStringLiteral("x"));
  QCOMPARE(log_->Lines(), (QStringList{"", "x"}));
}

// The clipboard is primed with a known text, so its being unchanged after CopyInformation shows
// that nothing was written when no text is selected.
void InfoLogViewTest::copyWithoutSelectionLeavesClipboard() {
  log_->AppendLine(QStringLiteral("line one"));
  QApplication::clipboard()->setText(QStringLiteral("held before"));
  QTextCursor cursor = log_->textCursor();
  cursor.clearSelection();
  log_->setTextCursor(cursor);
  log_->CopyInformation();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("held before"));
}

void InfoLogViewTest::copySelectionOverSeveralLines() {
  log_->AppendLine(QStringLiteral("first"));
  log_->AppendLine(QStringLiteral("second"));
  log_->AppendLine(QStringLiteral("third"));
  QApplication::clipboard()->setText(QStringLiteral("old"));
  QTextCursor cursor = log_->textCursor();
  cursor.movePosition(QTextCursor::Start);
  // Column 2 of "first"; Down keeps column 2 on "second" and EndOfBlock extends to its end, so the
  // selection is "rst", a break and "second".
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
  cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  log_->setTextCursor(cursor);
  log_->CopyInformation();
  // Line breaks reach the clipboard as plain newlines, not as paragraph separators.
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("rst\nsecond"));
}

// The actions are checked by their visible text and then triggered, so each must run the same
// command as the direct CopyInformation and ClearInformation calls.
void InfoLogViewTest::contextMenuItemsRunTheCommands() {
  QCOMPARE(log_->ClearInfoAction->text(), QStringLiteral("Clear Information"));
  QCOMPARE(log_->CopyInfoAction->text(), QStringLiteral("Copy Information"));
  log_->AppendLine(QStringLiteral("abc"));
  log_->selectAll();
  QApplication::clipboard()->setText(QStringLiteral("old"));
  log_->CopyInfoAction->trigger();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
  log_->ClearInfoAction->trigger();
  QCOMPARE(log_->LineCount(), 0);
}

// Two typed letters and a backspace go to the focused view; the single line must be unchanged
// afterwards.
void InfoLogViewTest::operatorCannotEdit() {
  log_->AppendLine(QStringLiteral("abc"));
  log_->setFocus();
  QTest::keyClicks(log_, QStringLiteral("zz"));
  QTest::keyClick(log_, Qt::Key_Backspace);
  QCOMPARE(log_->Lines(), QStringList{"abc"});
  QCOMPARE(log_->palette().color(QPalette::Text), QColor(Qt::blue));
}

void InfoLogViewTest::followsTheNewestLine() {
  // Past the lines the view keeps: the oldest go.
  constexpr int kShown = InfoLogView::kShownLines;
  for (int i = 0; i < kShown + 500; ++i)
    log_->AppendLine(QStringLiteral("> 12:00:00 C1 : line %1").arg(i));
  QCOMPARE(log_->LineCount(), kShown);
  QCOMPARE(log_->Lines().first(), QStringLiteral("> 12:00:00 C1 : line 500"));
  QScrollBar* bar = log_->verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  // QTRY_COMPARE retries, so the scroll to the end may be applied after AppendLine has returned.
  QTRY_COMPARE(bar->value(), bar->maximum());
  // An operator reading back up is not pulled down by new lines.
  bar->setValue(0);
  log_->AppendLine(QStringLiteral("newest"));
  // Pending events are processed once, so any deferred scroll would already have moved the bar
  // before its value is checked.
  QCoreApplication::processEvents();
  QCOMPARE(bar->value(), 0);
  // Scrolled back to the end, the view follows again.
  bar->setValue(bar->maximum());
  log_->AppendLine(QStringLiteral("after"));
  QTRY_COMPARE(bar->value(), bar->maximum());
  // The line count is still kShown after the two appends, so the last two kept lines must be the
  // two newest.
  QCOMPARE(log_->Lines().mid(kShown - 2), (QStringList{"newest", "after"}));
  QCOMPARE(log_->LineCount(), kShown);
}

QTEST_MAIN(InfoLogViewTest)
#include "info_log_view_test.moc"
