#include "app/widgets/number_box.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "core/typed_number.h"

namespace {

// Far beyond any range of the window, and still below what a line edit refuses.
constexpr int kNoLengthLimit = 32767;

}  // namespace

NumberBox::NumberBox(QWidget* parent) : QAbstractSpinBox(parent) {
  lineEdit()->setText(QString::number(minimum_));
}

qint64 NumberBox::value() const {
  const std::string text = lineEdit()->text().toStdString();
  const auto parsed = tarvek::ParseTypedInteger(text);
  return parsed ? *parsed : minimum_;
}

void NumberBox::setValue(qint64 value) {
  lineEdit()->setText(QString::number(Clamped(value)));
}

void NumberBox::setRange(qint64 minimum, qint64 maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
}

int NumberBox::maxLength() const {
  const int length = lineEdit()->maxLength();
  return length >= kNoLengthLimit ? 0 : length;
}

void NumberBox::setMaxLength(int length) {
  lineEdit()->setMaxLength(length > 0 ? length : kNoLengthLimit);
}

void NumberBox::setText(const QString& text) {
  lineEdit()->setText(text);
}

void NumberBox::stepBy(int steps) {
  if (isReadOnly()) return;
  setValue(value() + static_cast<qint64>(steps) * singleStep_);
}

QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  // Only a number outside the range is corrected; a text that is no number stays as typed and
  // keeps reading as the minimum.
  const std::string text = lineEdit()->text().toStdString();
  if (const auto parsed = tarvek::ParseTypedInteger(text); parsed && Clamped(*parsed) != *parsed) {
    lineEdit()->setText(QString::number(Clamped(*parsed)));
  }
  QAbstractSpinBox::focusOutEvent(event);
}

qint64 NumberBox::Clamped(qint64 value) const {
  return std::clamp(value, minimum_, maximum_);
}
