/*
 * Tests TypedLineEdit, a QLineEdit whose typed input is limited to setTypedLimit characters while
 * text set by the program is kept whole. Each row writes a text, loads the clipboard, replays
 * keys, backspaces and pastes, and compares the final text.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "app/widgets/typed_line_edit.h"

// The serial-number page's edits: at most N characters typed, but the program's text whole.
class TypedLineEditTest : public QObject {
  Q_OBJECT

 private slots:
  // A new edit with a limit of 4 per test, made active so key clicks and the paste shortcut reach
  // it.
  void init() {
    edit_ = std::make_unique<TypedLineEdit>();
    edit_->setTypedLimit(4);
    edit_->show();
    edit_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(edit_.get()));
  }
  void cleanup() { edit_.reset(); }

  // '\b' is the backspace key, '\v' a paste of `clipboard`.
  void typing_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("four typed at most") << ""
                                        << ""
                                        << "123456"
                                        << "1234";
    QTest::newRow("an increment of the program, whole") << "12345"
                                                        << ""
                                                        << ""
                                                        << "12345";
    QTest::newRow("not lengthened by typing") << "12345"
                                              << ""
                                              << "6"
                                              << "12345";
    // 12345 is over the limit: typing is refused but backspaces are taken, and after two of them
    // 123 has room for one more character, so "78" ends as 1237.
    QTest::newRow("shortened, then the limit") << "12345"
                                               << ""
                                               << "\b\b78"
                                               << "1237";
    // 0x plus 1F is four characters and fits; 1F0 would make five, and that paste is refused whole
    // rather than cut to fit.
    QTest::newRow("a paste that fits") << "0x"
                                       << "1F"
                                       << "\v"
                                       << "0x1F";
    QTest::newRow("a paste that does not fit") << "0x"
                                               << "1F0"
                                               << "\v"
                                               << "0x";
  }
  void typing() {
    QFETCH(QString, written);
    QFETCH(QString, clipboard);
    QFETCH(QString, typed);
    QFETCH(QString, textAfter);
    edit_->setText(written);
    QCOMPARE(edit_->text(), written);
    // The clipboard is set on every row, even to empty text, so a paste only ever inserts this
    // row's text.
    QApplication::clipboard()->setText(clipboard);
    for (const QChar c : typed) {
      if (c == QLatin1Char('\b')) {
        QTest::keyClick(edit_.get(), Qt::Key_Backspace);
      } else if (c == QLatin1Char('\v')) {
        QTest::keySequence(edit_.get(), QKeySequence::Paste);
      } else {
        QTest::keyClicks(edit_.get(), QString(c));
      }
    }
    QCOMPARE(edit_->text(), textAfter);
  }

  // Written through the base class the text is not cut either.
  void writtenAsAnyLineEdit() {
    // setText called through a QLineEdit pointer runs the base-class setText; the text must still
    // come back whole and the limit stay at 4.
    static_cast<QLineEdit*>(edit_.get())->setText(QStringLiteral("65535"));
    QCOMPARE(edit_->text(), QStringLiteral("65535"));
    QCOMPARE(edit_->typedLimit(), 4);
  }

 private:
  std::unique_ptr<TypedLineEdit> edit_;
};

QTEST_MAIN(TypedLineEditTest)
#include "typed_line_edit_test.moc"
