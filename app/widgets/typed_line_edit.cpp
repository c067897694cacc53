#include "app/widgets/typed_line_edit.h"

#include <QValidator>

namespace {

class TypedLengthValidator : public QValidator {
 public:
  TypedLengthValidator(const TypedLength& length, QObject* parent)
      : QValidator(parent), length_(length) {}

  State validate(QString& input, int& /*pos*/) const override {
    return length_.Allows(input.size()) ? Acceptable : Invalid;
  }

 private:
  const TypedLength& length_;
};

}  // namespace

TypedLineEdit::TypedLineEdit(QWidget* parent) : QLineEdit(parent) {
  // An edit the validator refuses is undone by the line edit before it is shown; the text that
  // stands is noted after each change that stayed.
  setValidator(new TypedLengthValidator(length_, this));
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { length_.Stands(text.size()); });
}

void TypedLineEdit::setText(const QString& text) {
  const TypedLength::Writing writing(length_);
  QLineEdit::setText(text);
}
