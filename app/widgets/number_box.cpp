#include "app/widgets/number_box.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "core/typed_number.h"

NumberBox::NumberBox(QWidget* parent) : QAbstractSpinBox(parent) {
  connect(lineEdit(), &QLineEdit::textChanged, this,
          [this](const QString& text) { length_.Stands(text.size()); });
  Write(QString::number(minimum_));
}

qint64 NumberBox::value() const {
  const std::string text = lineEdit()->text().toStdString();
  const auto parsed = tarvek::ParseTypedInteger(text);
  return parsed ? *parsed : minimum_;
}

void NumberBox::setValue(qint64 value) {
  Write(QString::number(Clamped(value)));
}

void NumberBox::setRange(qint64 minimum, qint64 maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
}

void NumberBox::setText(const QString& text) {
  Write(text);
}

void NumberBox::Write(const QString& text) {
  const TypedLength::Writing writing(length_);
  lineEdit()->setText(text);
}

QValidator::State NumberBox::validate(QString& input, int& /*pos*/) const {
  // The spin box's own validator asks here for every edit; one it refuses is undone.
  return length_.Allows(input.size()) ? QValidator::Acceptable : QValidator::Invalid;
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
    Write(QString::number(Clamped(*parsed)));
  }
  QAbstractSpinBox::focusOutEvent(event);
}

qint64 NumberBox::Clamped(qint64 value) const {
  return std::clamp(value, minimum_, maximum_);
}
