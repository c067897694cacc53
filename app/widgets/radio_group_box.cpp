/*
 * Shows a list of strings as radio buttons in a grid inside a titled group box. A button group
 * makes the choice exclusive and gives each button its item index as its id. SetItems rebuilds the
 * buttons, Items and ItemIndex read them back, and SetItemIndex chooses an item or clears the
 * choice.
 */
#include "app/widgets/radio_group_box.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

RadioGroupBox::RadioGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), grid_(new QGridLayout(this)), group_(new QButtonGroup(this)) {
  grid_->setContentsMargins(6, 2, 6, 2);
  grid_->setVerticalSpacing(0);
}

void RadioGroupBox::SetItems(const QStringList& items, int columns) {
  for (QRadioButton* button : buttons_) {
    group_->removeButton(button);
    delete button;
  }
  buttons_.clear();
  columns = std::max(columns, 1);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    group_->addButton(button, i);
    // Items are placed row by row: with 3 columns, item 4 goes to row 1, column 1.
    grid_->addWidget(button, i / columns, i % columns);
    buttons_.append(button);
  }
}

QStringList RadioGroupBox::Items() const {
  QStringList items;
  for (const QRadioButton* button : buttons_) items.append(button->text());
  return items;
}

int RadioGroupBox::ItemIndex() const {
  // QButtonGroup reports -1 when no button is checked, and that is the box's "nothing chosen".
  return group_->checkedId();
}

void RadioGroupBox::SetItemIndex(int index) {
  if (index >= 0 && index < buttons_.size()) {
    buttons_[index]->setChecked(true);
    return;
  }
  // An exclusive group refuses to uncheck its last button; lift that for the moment.
  if (QAbstractButton* checked = group_->checkedButton()) {
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
}
