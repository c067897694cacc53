#pragma once

#include <QColor>
#include <QProgressBar>

// One programmer unit's progress bar. The link layer sets progress and maximum in either order
// and may count past the end, so both are kept inside the range as a native bar would, instead
// of Qt's habit of ignoring an out-of-range value. The colour is the palette's highlight under
// the Fusion style (native styles may ignore it), set for every colour group so that a bar
// drawn disabled still shows it.
class UnitGauge : public QProgressBar {
  Q_OBJECT

 public:
  explicit UnitGauge(QWidget* parent = nullptr);

  static QColor RunColor() { return QColor(0, 0, 255); }   // running and success
  static QColor FailColor() { return QColor(255, 0, 0); }  // failure

  int Progress() const { return value(); }
  void SetProgress(int progress);
  int Maximum() const { return maximum(); }
  void SetMaximum(int maximum);
  QColor Color() const;
  void SetColor(const QColor& color);

 protected:
  // A flat bar: the style's striped fill is drawn in pieces handed to a thread pool, and ten bars
  // redrawn while the units run would hold up the thread that serves their replies.
  void paintEvent(QPaintEvent* event) override;
};
