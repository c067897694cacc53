#include "app/widgets/unit_gauge.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>

namespace {

// One Fusion style for all bars, owned by the application so it outlives them.
QStyle* GaugeStyle() {
  static QStyle* style = [] {
    QStyle* created = QStyleFactory::create(QStringLiteral("Fusion"));
    if (created != nullptr) created->setParent(qApp);
    return created;
  }();
  return style;
}

}  // namespace

UnitGauge::UnitGauge(QWidget* parent) : QProgressBar(parent) {
  if (QStyle* style = GaugeStyle()) setStyle(style);
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
  SetColor(RunColor());
  setEnabled(false);
}

void UnitGauge::SetProgress(int progress) {
  setValue(std::clamp(progress, 0, maximum()));
}

void UnitGauge::SetMaximum(int maximum) {
  const int kept = std::clamp(value(), 0, std::max(maximum, 0));
  setRange(0, std::max(maximum, 0));
  setValue(kept);
}

QColor UnitGauge::Color() const {
  return palette().color(QPalette::Active, QPalette::Highlight);
}

void UnitGauge::SetColor(const QColor& color) {
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, color);
  setPalette(colours);
}

void UnitGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const int span = maximum() - minimum();
  if (span > 0 && value() > minimum()) {
    const qint64 filled = qint64{frame.width() - 1} * (value() - minimum()) / span;
    painter.fillRect(
        QRect(frame.left() + 1, frame.top() + 1, static_cast<int>(filled), frame.height() - 1),
        Color());
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame);
}
