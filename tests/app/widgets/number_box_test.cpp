/*
 * Tests NumberBox inside one window shared by every test, with a plain QLineEdit beside it to take
 * the focus away. initTestCase builds and activates the window once and cleanupTestCase deletes
 * it, so each test sets range, step, length limit and text itself before typing. Input goes in
 * through QTest key clicks and results are read through value() and text(): while the box has
 * focus, value() reads the typed text as it stands, decimal or hexadecimal; once focus leaves, an
 * out-of-range value is clamped and rewritten in decimal. Other tests cover stepping keys,
 * setValue clamping and a typing limit that never cuts text written by the program or by stepping.
 */
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/widgets/number_box.h"

// The number box as the operator meets it: typed text, the value a command reads at once, and
// what the box holds after the focus has moved on.
class NumberBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void typedTextBeforeAndAfterFocusLoss_data();
  void typedTextBeforeAndAfterFocusLoss();
  void arrowKeysStepWithinRange_data();
  void arrowKeysStepWithinRange();
  void setValueClampsToRange();
  void theProgramsTextIsNeverCut_data();
  void theProgramsTextIsNeverCut();

 private:
  QWidget* window_ = nullptr;
  NumberBox* box_ = nullptr;
  QLineEdit* other_ = nullptr;
};

// Built once for the whole run; the tests move focus between the two widgets, and the wait makes
// sure the window is active before they do.
void NumberBoxTest::initTestCase() {
  window_ = new QWidget;
  auto* layout = new QVBoxLayout(window_);
  box_ = new NumberBox(window_);
  other_ = new QLineEdit(window_);
  layout->addWidget(box_);
  layout->addWidget(other_);
  window_->show();
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

void NumberBoxTest::cleanupTestCase() {
  delete window_;
  window_ = nullptr;
}

// valueBefore is what value() returns while the box still has focus, valueAfter and textAfter what
// it holds once focus has moved on; rows with maxLength 0 still take ten typed characters, so 0
// leaves typing unlimited.
void NumberBoxTest::typedTextBeforeAndAfterFocusLoss_data() {
  QTest::addColumn<qint64>("minimum");
  QTest::addColumn<qint64>("maximum");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<qint64>("valueBefore");
  QTest::addColumn<qint64>("valueAfter");
  QTest::addColumn<QString>("textAfter");

  QTest::newRow("in range stays") << 300ll << 1500ll << 0 << "510" << 510ll << 510ll << "510";
  QTest::newRow("above maximum") << 300ll << 1500ll << 0 << "2000" << 2000ll << 1500ll << "1500";
  QTest::newRow("below minimum") << 300ll << 1500ll << 0 << "100" << 100ll << 300ll << "300";
  QTest::newRow("negative") << 0ll << 2000ll << 0 << "-5" << -5ll << 0ll << "0";
  QTest::newRow("limit itself") << 10ll << 2000ll << 0 << "2000" << 2000ll << 2000ll << "2000";
  // Hexadecimal text that is in range stays as typed after focus loss; only a clamped value is
  // rewritten, and then in decimal, as the "hex above maximum" row shows.
  QTest::newRow("hex 0x kept as typed") << 10ll << 2000ll << 0 << "0x20" << 32ll << 32ll << "0x20";
  QTest::newRow("hex x") << 10ll << 2000ll << 0 << "x10" << 16ll << 16ll << "x10";
  QTest::newRow("hex dollar") << 10ll << 2000ll << 0 << "$1F" << 31ll << 31ll << "$1F";
  QTest::newRow("hex above maximum")
      << 10ll << 2000ll << 0 << "0xFFFF" << 65535ll << 2000ll << "2000";
  // 0xFFFFFFFF reads as 4294967295 before focus loss, above any 32-bit signed value, and then
  // clamps to 999999999.
  QTest::newRow("full 32-bit hex")
      << 0ll << 999999999ll << 0 << "0xFFFFFFFF" << 4294967295ll << 999999999ll << "999999999";
  QTest::newRow("blanks around") << 10ll << 2000ll << 0 << " 42 " << 42ll << 42ll << " 42 ";
  // Text that does not parse whole, "12a" included, reads as the minimum 300, yet focus loss
  // leaves the text as typed.
  QTest::newRow("letters read as minimum")
      << 300ll << 1500ll << 0 << "abc" << 300ll << 300ll << "abc";
  QTest::newRow("digits then letters") << 300ll << 1500ll << 0 << "12a" << 300ll << 300ll << "12a";
  QTest::newRow("empty reads as minimum") << 100ll << 2000ll << 0 << "" << 100ll << 100ll << "";
  // With minimum 0, eleven digits read as 0 and the text stays unchanged after focus loss.
  QTest::newRow("too large for an integer")
      << 0ll << 999999999ll << 0 << "99999999999" << 0ll << 0ll << "99999999999";
  // With maxLength 8 the ninth typed character is dropped, so "123456789" becomes "12345678"; in
  // the next row the 0x prefix counts against the limit, leaving 0x123456.
  QTest::newRow("eight characters typed at most")
      << 0ll << 999999999ll << 8 << "123456789" << 12345678ll << 12345678ll << "12345678";
  QTest::newRow("length limit cuts hex too")
      << 0ll << 999999999ll << 8 << "0x12345678" << 0x123456ll << 0x123456ll << "0x123456";
}

void NumberBoxTest::typedTextBeforeAndAfterFocusLoss() {
  QFETCH(qint64, minimum);
  QFETCH(qint64, maximum);
  QFETCH(int, maxLength);
  QFETCH(QString, typed);
  QFETCH(qint64, valueBefore);
  QFETCH(qint64, valueAfter);
  QFETCH(QString, textAfter);

  // The box is shared, so every row sets its own range and limit and empties the text before
  // typing.
  box_->setRange(minimum, maximum);
  box_->setMaxLength(maxLength);
  box_->setText(QString());
  box_->setFocus();
  QVERIFY(box_->hasFocus());
  QTest::keyClicks(box_, typed);

  // Read before focus moves, so this is the value a command would see straight after typing.
  QCOMPARE(box_->value(), valueBefore);
  other_->setFocus();
  QVERIFY(!box_->hasFocus());
  QCOMPARE(box_->value(), valueAfter);
  QCOMPARE(box_->text(), textAfter);
}

void NumberBoxTest::arrowKeysStepWithinRange_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("presses");
  QTest::addColumn<QString>("textAfter");

  // A box like the chip-in settle time: 300 to 1500, step 30.
  QTest::newRow("up one step") << "510" << int(Qt::Key_Up) << 1 << "540";
  QTest::newRow("down two steps") << "510" << int(Qt::Key_Down) << 2 << "450";
  // 1490 + 30 already passes 1500, so the two further presses leave it at the maximum.
  QTest::newRow("up stops at maximum") << "1490" << int(Qt::Key_Up) << 3 << "1500";
  QTest::newRow("down stops at minimum") << "310" << int(Qt::Key_Down) << 1 << "300";
  // 0x200 is 512 and one step up gives 542, written in decimal; "abc" counts as the minimum 300
  // and steps to 330; PageUp moves 10 × 30 = 300, from 510 to 810.
  QTest::newRow("hex steps in decimal") << "0x200" << int(Qt::Key_Up) << 1 << "542";
  QTest::newRow("out of range typed steps into range")
      << "2000" << int(Qt::Key_Down) << 1 << "1500";
  QTest::newRow("no number steps from minimum") << "abc" << int(Qt::Key_Up) << 1 << "330";
  QTest::newRow("page up is ten steps") << "510" << int(Qt::Key_PageUp) << 1 << "810";
}

// Keys are pressed with focus in the box and the text is read without moving focus, so the results
// come from stepping, not from focus-loss clamping.
void NumberBoxTest::arrowKeysStepWithinRange() {
  QFETCH(QString, start);
  QFETCH(int, key);
  QFETCH(int, presses);
  QFETCH(QString, textAfter);

  box_->setRange(300, 1500);
  box_->setSingleStep(30);
  box_->setText(start);
  box_->setFocus();
  for (int i = 0; i < presses; ++i) QTest::keyClick(box_, Qt::Key(key));
  QCOMPARE(box_->text(), textAfter);
}

// Unlike typing, setValue clamps at once without a focus change: 5000 shows as 2000 and 0 reads
// back as the minimum 10.
void NumberBoxTest::setValueClampsToRange() {
  box_->setRange(10, 2000);
  box_->setValue(5000);
  QCOMPARE(box_->text(), QString("2000"));
  box_->setValue(0);
  QCOMPARE(box_->value(), 10);
}

// The count box: 0 to 999999999, step 100, at most 8 characters typed. The limit is on typing
// only: what the arrows step to and what the program writes is shown whole, and the operator can
// shorten such a text but not lengthen it.
void NumberBoxTest::theProgramsTextIsNeverCut_data() {
  // shown is the text after the optional key, typed goes in at the end, and textAfter is the
  // result; 99999950 + 100 = 100000050, nine characters kept whole, and a typed "7" is refused.
  QTest::addColumn<QString>("written");
  QTest::addColumn<int>("key");  // 0: none
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("textAfter");
  QTest::newRow("up past eight digits") << "99999950" << int(Qt::Key_Up) << "100000050"
                                        << "7"
                                        << "100000050";
  // 999999950 + 100 would pass the range, so the step stops at 999999999.
  QTest::newRow("up to the maximum") << "999999950" << int(Qt::Key_Up) << "999999999"
                                     << ""
                                     << "999999999";
  QTest::newRow("down from nine digits") << "100000050" << int(Qt::Key_Down) << "99999950"
                                         << "7"
                                         << "99999950";
  QTest::newRow("a project's count") << "123456789" << 0 << "123456789"
                                     << "12"
                                     << "123456789";
  // Two backspaces leave 1234567, seven characters, so one typed 5 fits; in the next row one
  // backspace leaves eight characters and "12" is refused.
  QTest::newRow("deleting is allowed") << "123456789" << 0 << "123456789"
                                       << "\b\b5"
                                       << "12345675";
  QTest::newRow("nor lengthened again once shortened") << "123456789" << 0 << "123456789"
                                                       << "\b12"
                                                       << "12345678";
}

void NumberBoxTest::theProgramsTextIsNeverCut() {
  QFETCH(QString, written);
  QFETCH(int, key);
  QFETCH(QString, shown);
  QFETCH(QString, typed);
  QFETCH(QString, textAfter);

  // The limit is set before setText, so the check that written text is not cut runs with the limit
  // already in force.
  box_->setRange(0, 999999999);
  box_->setSingleStep(100);
  box_->setMaxLength(8);
  box_->setText(written);
  box_->setFocus();
  QVERIFY(box_->hasFocus());
  if (key != 0) QTest::keyClick(box_, Qt::Key(key));
  QCOMPARE(box_->text(), shown);
  // value() must match the shown text, so a nine-digit text is read whole, not cut to the typing
  // limit.
  QCOMPARE(box_->value(), shown.toLongLong());
  // Typed at the end; '\b' is the backspace key.
  QTest::keyClick(box_, Qt::Key_End);
  for (const QChar c : typed) {
    if (c == QLatin1Char('\b')) {
      QTest::keyClick(box_, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(box_, QString(c));
    }
  }
  QCOMPARE(box_->text(), textAfter);
  // Clears the limit again because the box is shared with the other tests.
  box_->setMaxLength(0);
}

QTEST_MAIN(NumberBoxTest)
#include "number_box_test.moc"
