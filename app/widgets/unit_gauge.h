#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One programmer unit's progress bar. The link layer sets progress and maximum in either order
// and may count past the end, so both are kept inside the range as a native bar would, instead
// of Qt's habit of ignoring an out-of-range value. The colour is the palette's highlight, set for
// every colour group so that a bar drawn disabled still shows it.
//
// A plain widget rather than a QProgressBar: that one repaints itself on the spot for every value
// it is given, and ten bars redrawn one by one while the units run would hold up the thread that
// serves their replies. A change here only asks for a repaint, which the event loop merges.
class UnitGauge : public QWidget {
  Q_OBJECT

 public:
  explicit UnitGauge(QWidget* parent = nullptr);

  static QColor RunColor() { return QColor(0, 0, 255); }   // running and success
  static QColor FailColor() { return QColor(255, 0, 0); }  // failure

  int Progress() const { return progress_; }
  void SetProgress(int progress);
  int Maximum() const { return maximum_; }
  void SetMaximum(int maximum);
  QColor Color() const;
  void SetColor(const QColor& color);
  // The unit's name ("C1"…) at the bar's left, and once its operation has ended the result word
  // ("OK", "failed", …) after it: an operator at ten sockets sees which chip to take out.
  QString Label() const { return label_; }
  void SetLabel(const QString& label);
  QString ResultWord() const { return result_; }
  void SetResultWord(const QString& word);
  // What the bar reads: the label and the result word.
  QString Caption() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The width of the filled part inside a frame `inside` pixels wide.
  int FilledWidth(int inside) const;

  int progress_ = 0;
  int maximum_ = 100;
  QString label_;
  QString result_;
};
