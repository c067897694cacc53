/*
 * Draws one progress bar by hand: a framed rectangle filled in proportion to progress over
 * maximum, with a caption made of the label and the result word. Each setter compares the new
 * value with the stored one and asks for a repaint only when something it draws would change.
 * paintEvent works out the filled width again and draws the caption twice, under two clip
 * rectangles, so each part gets its own colour.
 */
#include "app/widgets/unit_gauge.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

UnitGauge::UnitGauge(QWidget* parent) : QWidget(parent) {
  // Every pixel is drawn here, so nothing behind the bar needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetColor(RunColor());
  setEnabled(false);
}

void UnitGauge::SetProgress(int progress) {
  // Progress is clamped to the range 0 to maximum_; for example, 130 against a maximum of 100
  // stores 100.
  const int kept = std::clamp(progress, 0, maximum_);
  if (kept == progress_) return;
  // Both widths are measured over width() - 2, the same inside width paintEvent uses. A step that
  // moves the fill by less than one pixel, such as 1 more of 10000 on 158 pixels, asks for no
  // repaint.
  const int before = FilledWidth(width() - 2);
  progress_ = kept;
  if (FilledWidth(width() - 2) != before) update();
}

void UnitGauge::SetMaximum(int maximum) {
  const int kept = std::max(maximum, 0);
  if (kept == maximum_) return;
  maximum_ = kept;
  // A lower maximum pulls progress down with it, so progress never exceeds the maximum.
  progress_ = std::min(progress_, maximum_);
  update();
}

QColor UnitGauge::Color() const {
  return palette().color(QPalette::Active, QPalette::Highlight);
}

void UnitGauge::SetColor(const QColor& color) {
  if (color == Color()) return;
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, color);
  setPalette(colours);
  update();
}

void UnitGauge::SetLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  update();
}

void UnitGauge::SetResultWord(const QString& word) {
  if (word == result_) return;
  result_ = word;
  update();
}

QString UnitGauge::Caption() const {
  return result_.isEmpty() ? label_ : label_ + QStringLiteral("  ") + result_;
}

QSize UnitGauge::sizeHint() const {
  return {160, fontMetrics().height() + 4};
}

int UnitGauge::FilledWidth(int inside) const {
  if (maximum_ <= 0 || inside <= 0) return 0;
  // The product is computed in 64 bits so that a large progress times the width cannot overflow
  // int; for example, inside 158, progress 50 and maximum 100 give 79.
  return static_cast<int>(qint64{inside} * progress_ / maximum_);
}

void UnitGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const int filled = FilledWidth(frame.width() - 1);
  if (filled > 0) {
    painter.fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), Color());
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame);

  // The caption reads on both the filled and the empty part: light on the bar's colour, dark on
  // the base.
  const QString caption = Caption();
  if (caption.isEmpty()) return;
  const QRect textArea = frame.adjusted(4, 0, -4, 0);
  // split is the first pixel to the right of the fill. White text is clipped to its left and the
  // palette's text colour to its right, so a letter that crosses the edge changes colour partway.
  const int split = frame.left() + 1 + filled;
  painter.save();
  painter.setClipRect(QRect(rect().left(), rect().top(), split - rect().left(), rect().height()));
  painter.setPen(Qt::white);
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, caption);
  painter.setClipRect(QRect(split, rect().top(), rect().right() - split + 1, rect().height()));
  painter.setPen(palette().color(QPalette::Active, QPalette::Text));
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, caption);
  painter.restore();
}
