#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A titled choice of one item among several radio buttons, laid out in a number of columns
// (items fill the columns row by row). ItemIndex is -1 while no item is chosen.
class RadioGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit RadioGroupBox(const QString& title, QWidget* parent = nullptr);

  // Replaces every item; afterwards no item is chosen.
  void SetItems(const QStringList& items, int columns = 1);
  QStringList Items() const;
  int ItemIndex() const;
  // -1 (or any index without an item) leaves no item chosen.
  void SetItemIndex(int index);

  QList<QRadioButton*> Buttons() const { return buttons_; }
  // Its idClicked(int) reports the operator's choice by item index.
  QButtonGroup* Group() const { return group_; }

 private:
  QGridLayout* grid_;
  QButtonGroup* group_;
  QList<QRadioButton*> buttons_;
};
