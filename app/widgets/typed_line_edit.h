#pragma once

#include <QLineEdit>
#include <QString>

// "At most N characters typed": a limit on what the operator adds to a box, never on what the
// program writes into it. A project's count of 123456789 or an increment of 12345 is shown whole,
// and so is the value an arrow steps to; only typing, pasting or dropping cannot make the text
// longer than N (or longer than the text already is, when the program wrote more). Deleting is
// always allowed.
class TypedLength {
 public:
  int Limit() const { return limit_; }
  // 0 for no limit.
  void SetLimit(int limit) { limit_ = limit > 0 ? limit : 0; }

  // Whether an edit that leaves a text of `length` characters may stand.
  bool Allows(qsizetype length) const {
    return limit_ == 0 || writing_ || length <= limit_ || length <= standing_;
  }
  // The length of the text that stands in the box now.
  void Stands(qsizetype length) { standing_ = length; }

  // Marks the program's own writes for as long as it lives.
  class Writing {
   public:
    explicit Writing(TypedLength& length) : length_(length) { length_.writing_ = true; }
    ~Writing() { length_.writing_ = false; }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    TypedLength& length_;
  };

 private:
  int limit_ = 0;
  qsizetype standing_ = 0;
  bool writing_ = false;
};

// A line edit whose length limit holds for typed text only (see TypedLength); QLineEdit's own
// maximum length would also cut what the program writes.
class TypedLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TypedLineEdit(QWidget* parent = nullptr);

  // At most this many characters can be typed; 0 for no limit.
  int typedLimit() const { return length_.Limit(); }
  void setTypedLimit(int limit) { length_.SetLimit(limit); }

  // The program's text, whole, whatever its length. Hides QLineEdit::setText, which is not
  // virtual: a write through a QLineEdit pointer is not cut either, but lets the next typed
  // characters lengthen a text that is already too long.
  void setText(const QString& text);

 private:
  TypedLength length_;
};
