/*
 * Tests UnitGauge through its progress, maximum and colour setters, its palette and the pixels it
 * draws. Progress is held between 0 and the maximum, even when the maximum later shrinks; the
 * colour must hold for the Highlight role in every palette group; the drawn fill must cover
 * progress/maximum of the 200 inner pixels; and changes must only schedule a repaint. Each test
 * builds its own gauge on the stack, so nothing carries over.
 */
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTest>

#include "app/widgets/unit_gauge.h"

class UnitGaugeTest : public QObject {
  Q_OBJECT

 private slots:
  void startsEmptyBlueAndDisabled();
  void progressAndMaximumStayInRange_data();
  void progressAndMaximumStayInRange();
  void colourHoldsInEveryGroup_data();
  void colourHoldsInEveryGroup();
  void drawsTheFilledShareInItsColour_data();
  void drawsTheFilledShareInItsColour();
  void changesRepaintLaterAndOnce();
};

void UnitGaugeTest::startsEmptyBlueAndDisabled() {
  UnitGauge gauge;
  QCOMPARE(gauge.Progress(), 0);
  QVERIFY(!gauge.isEnabled());
  QCOMPARE(gauge.Color(), UnitGauge::RunColor());
}

void UnitGaugeTest::progressAndMaximumStayInRange_data() {
  // Each step is "p<n>" (set progress), "m<n>" (set maximum) or "+" (progress up by one, as the
  // supervision timer does); the progress after the steps is compared.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<int>("progress");
  QTest::addColumn<int>("maximum");
  QTest::newRow("set within") << QStringList{"m500", "p15"} << 15 << 500;
  QTest::newRow("maximum then progress") << QStringList{"m4", "p2"} << 2 << 4;
  // m4 and p3, then three increments: progress goes to 4, and 5 and 6 are both held at 4.
  QTest::newRow("timer runs past the end") << QStringList{"m4", "p3", "+", "+", "+"} << 4 << 4;
  QTest::newRow("progress above maximum is the maximum") << QStringList{"m16", "p40"} << 16 << 16;
  // m500 p250 m100: the smaller maximum pulls progress from 250 down to 100; in the next row
  // raising the maximum leaves 15 untouched.
  QTest::newRow("smaller maximum pulls progress down")
      << QStringList{"m500", "p250", "m100"} << 100 << 100;
  QTest::newRow("progress set before a larger maximum")
      << QStringList{"m100", "p15", "m500"} << 15 << 500;
  QTest::newRow("negative is empty") << QStringList{"m10", "p-3"} << 0 << 10;
  QTest::newRow("back to zero") << QStringList{"m10", "p7", "p0"} << 0 << 10;
}

void UnitGaugeTest::progressAndMaximumStayInRange() {
  QFETCH(QStringList, steps);
  QFETCH(int, progress);
  QFETCH(int, maximum);
  UnitGauge gauge;
  // Steps are told apart by their first character; "p-3" gives -3 through toInt, which the gauge
  // must hold at 0.
  for (const QString& step : steps) {
    if (step == "+") {
      gauge.SetProgress(gauge.Progress() + 1);
    } else if (step.startsWith('p')) {
      gauge.SetProgress(step.mid(1).toInt());
    } else {
      gauge.SetMaximum(step.mid(1).toInt());
    }
  }
  QCOMPARE(gauge.Progress(), progress);
  QCOMPARE(gauge.Maximum(), maximum);
}

// All three groups are checked, so the colour holds even while the gauge is disabled, as a new
// gauge is.
void UnitGaugeTest::colourHoldsInEveryGroup_data() {
  QTest::addColumn<int>("group");
  QTest::newRow("active") << int(QPalette::Active);
  QTest::newRow("inactive") << int(QPalette::Inactive);
  QTest::newRow("disabled") << int(QPalette::Disabled);
}

void UnitGaugeTest::colourHoldsInEveryGroup() {
  QFETCH(int, group);
  UnitGauge gauge;
  gauge.SetColor(UnitGauge::FailColor());
  QCOMPARE(gauge.palette().color(QPalette::ColorGroup(group), QPalette::Highlight),
           QColor(255, 0, 0));
  gauge.SetColor(UnitGauge::RunColor());
  // Switching back to the run colour checks that SetColor replaces the Highlight colour each time,
  // not only on its first call.
  QCOMPARE(gauge.palette().color(QPalette::ColorGroup(group), QPalette::Highlight),
           QColor(0, 0, 255));
}

// A quarter is 200 × 25 / 100 = 50 pixels, half 200 × 250 / 500 = 100, full 200; with a maximum of
// 0 the test expects no fill.
void UnitGaugeTest::drawsTheFilledShareInItsColour_data() {
  QTest::addColumn<int>("progress");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<bool>("failed");
  QTest::newRow("empty") << 0 << 100 << false;
  QTest::newRow("a quarter") << 25 << 100 << false;
  QTest::newRow("half, failed") << 250 << 500 << true;
  QTest::newRow("full") << 7 << 7 << false;
  QTest::newRow("no maximum") << 0 << 0 << false;
}

void UnitGaugeTest::drawsTheFilledShareInItsColour() {
  QFETCH(int, progress);
  QFETCH(int, maximum);
  QFETCH(bool, failed);
  UnitGauge gauge;
  gauge.resize(202, 12);  // 200 pixels inside the frame
  gauge.SetMaximum(maximum);
  gauge.SetProgress(progress);
  gauge.SetColor(failed ? UnitGauge::FailColor() : UnitGauge::RunColor());
  const QImage image = gauge.grab().toImage();
  const QColor fill = failed ? UnitGauge::FailColor() : UnitGauge::RunColor();
  // Integer share of the 200 inner pixels, with 0 when there is no maximum.
  const int filled = maximum > 0 ? 200 * progress / maximum : 0;
  int counted = 0;
  // Row 6 is mid-height of the 12-pixel gauge; x runs 1 to 200, inside a one-pixel frame on each
  // side.
  for (int x = 1; x <= 200; ++x) {
    if (image.pixelColor(x, 6) == fill) ++counted;
  }
  QCOMPARE(counted, filled);
  // The filled part starts at the left and runs without a gap.
  if (filled > 0) QCOMPARE(image.pixelColor(filled, 6), fill);
  // Pixel filled is the last filled one and filled + 1 the first unfilled one; with the count
  // above, this shows the fill ends where the share says.
  if (filled < 200) QVERIFY(image.pixelColor(filled + 1, 6) != fill);
}

// The bars change many times a second while ten units run: a change must only ask for a repaint
// (merged by the event loop), never paint on the spot.
void UnitGaugeTest::changesRepaintLaterAndOnce() {
  // Counts paint events without consuming them, since the filter passes every event on.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return QObject::eventFilter(watched, event);
    }
  } counter;
  UnitGauge gauge;
  gauge.resize(202, 12);
  gauge.setEnabled(true);
  gauge.show();
  QVERIFY(QTest::qWaitForWindowExposed(&gauge));
  // Paints from showing are handled before the filter goes in, so only paints caused by the
  // changes below are counted.
  QCoreApplication::processEvents();
  gauge.installEventFilter(&counter);
  gauge.SetMaximum(1000);
  for (int progress = 1; progress <= 1000; ++progress) gauge.SetProgress(progress);
  gauge.SetColor(UnitGauge::FailColor());
  // No paint right after 1001 changes shows none happened synchronously; QTRY then waits for the
  // queued paint, and a further processEvents confirms there was exactly one.
  QCOMPARE(counter.paints, 0);
  QTRY_VERIFY(counter.paints >= 1);
  QCoreApplication::processEvents();
  QCOMPARE(counter.paints, 1);
}

QTEST_MAIN(UnitGaugeTest)
#include "unit_gauge_test.moc"
