#pragma once

#include <QAbstractSpinBox>
#include <QString>

#include "app/widgets/typed_line_edit.h"

// The window's number box. It keeps whatever the operator types (decimal, or hexadecimal after
// "0x", "x" or "$"), so a value typed and used at once by a tool-bar command is taken as typed;
// the range is enforced only when the box loses the keyboard focus, where an entry outside it is
// replaced by the nearer limit. A text that is no integer reads as the minimum. QSpinBox cannot
// serve here: it refuses such text while it is being typed.
class NumberBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit NumberBox(QWidget* parent = nullptr);

  // The integer written in the box, or the minimum when its text is not an integer. Not clamped.
  qint64 value() const;
  // Writes the value in decimal, clamped to the range (as the arrows and a project load do).
  void setValue(qint64 value);

  qint64 minimum() const { return minimum_; }
  qint64 maximum() const { return maximum_; }
  void setRange(qint64 minimum, qint64 maximum);
  qint64 singleStep() const { return singleStep_; }
  void setSingleStep(qint64 step) { singleStep_ = step; }
  // At most this many characters can be typed; 0 for no limit. What the program writes (a value,
  // a step of the arrows) is never cut.
  int maxLength() const { return length_.Limit(); }
  void setMaxLength(int length) { length_.SetLimit(length); }

  // The text exactly as it stands, which may lie outside the range or be no number at all.
  void setText(const QString& text);

  void stepBy(int steps) override;
  // Refuses typed text past the length limit.
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  qint64 Clamped(qint64 value) const;
  void Write(const QString& text);

  qint64 minimum_ = 0;
  qint64 maximum_ = 99;
  qint64 singleStep_ = 1;
  TypedLength length_;
};
