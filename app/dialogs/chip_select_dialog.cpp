/*
 * The operator picks a chip from the catalogue's series and part lists, or types a name, and the
 * dialog selects it into the lent descriptor and images through SelectChip. FormShow fills the
 * series list and calls ListBoxSeriesClick, which fills the parts list and calls
 * ListBoxChipsClick, which copies the selected part into the edit box. Signal blockers stop these
 * refills from firing the handlers halfway through, so each step runs once with full lists. OK
 * passes the edited name, the series code and the part row. A refusal shows its reason and keeps
 * the dialog open.
 */
#include "app/dialogs/chip_select_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/chip_catalogue.h"
#include "core/chip_selection.h"

namespace tarvek {

namespace {

// The row of the list's selected item, -1 when nothing is selected.
int SelectedRow(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  // A list can have a current item that is not selected, so both are checked before the row
  // counts.
  return item != nullptr && item->isSelected() ? list->currentRow() : -1;
}

QString FromView(std::string_view text) {
  // A string_view need not end in a null, so its size is passed explicitly.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChipSelectDialog::ChipSelectDialog(ChipDescriptor& chip, MemoryImages& mem, QWidget* parent)
    : QDialog(parent), chip_(chip), mem_(mem) {
  setObjectName(QStringLiteral("CpSelFormINFN"));
  setWindowTitle(QStringLiteral("Chip Selection Dialog"));

  LabelSeries = new QLabel(QStringLiteral("Chip Series Select:   "), this);
  ListBoxSeries = new QListWidget(this);
  ListBoxSeries->setObjectName(QStringLiteral("ListBoxSeries"));
  LabelSeries->setBuddy(ListBoxSeries);
  LabelChips = new QLabel(QStringLiteral("Chip Type Select:   "), this);
  ListBoxChips = new QListWidget(this);
  ListBoxChips->setObjectName(QStringLiteral("ListBoxChips"));
  LabelChips->setBuddy(ListBoxChips);
  LabelSelChip = new QLabel(QStringLiteral("Chip Selected: "), this);
  EditSelChip = new QLineEdit(this);
  EditSelChip->setObjectName(QStringLiteral("EditSelChip"));
  LabelSelChip->setBuddy(EditSelChip);
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

  auto* lists = new QGridLayout;
  lists->addWidget(LabelSeries, 0, 0);
  lists->addWidget(ListBoxSeries, 1, 0);
  lists->addWidget(LabelChips, 0, 1);
  lists->addWidget(ListBoxChips, 1, 1);
  // The part numbers need the room; the series names are short.
  ListBoxSeries->setFixedWidth(120);
  lists->setColumnStretch(1, 1);
  auto* selected = new QHBoxLayout;
  selected->addWidget(LabelSelChip);
  selected->addWidget(EditSelChip, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(selected);
  layout->addLayout(buttons);
  resize(420, 360);

  // A test may replace this to take the refusal text.
  ShowMessage = [this](const QString& text) { ShowInformationBox(this, text); };

  connect(ListBoxSeries, &QListWidget::itemSelectionChanged, this,
          &ChipSelectDialog::ListBoxSeriesClick);
  connect(ListBoxChips, &QListWidget::itemSelectionChanged, this,
          &ChipSelectDialog::ListBoxChipsClick);
  // A double-click selects at once but keeps the dialog open for another look.
  connect(ListBoxChips, &QListWidget::itemDoubleClicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] {
    // Accepted only when SelectChip took the name; a refusal leaves the dialog open.
    if (BitBtnOKClick()) accept();
  });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChipSelectDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window manager's own show (after a minimise) must not undo the operator's choice.
  if (!event->spontaneous()) FormShow();
}

void ChipSelectDialog::FormShow() {
  {
    // Without the blocker, clear, addItem and setCurrentRow would each fire ListBoxSeriesClick.
    // The explicit call after the block runs it once.
    const QSignalBlocker block(ListBoxSeries);
    ListBoxSeries->clear();
    for (const ChipSeries& series : ChipCatalogue()) ListBoxSeries->addItem(FromView(series.Name));
    ListBoxSeries->setCurrentRow(0);
  }
  ListBoxSeriesClick();
}

void ChipSelectDialog::ListBoxSeriesClick() {
  const int series = SelectedRow(ListBoxSeries);
  const auto catalogue = ChipCatalogue();
  {
    const QSignalBlocker block(ListBoxChips);
    ListBoxChips->clear();
    // With no series selected (-1), the parts list stays empty.
    if (series >= 0 && static_cast<size_t>(series) < catalogue.size()) {
      for (std::string_view part : catalogue[static_cast<size_t>(series)].Parts) {
        ListBoxChips->addItem(FromView(part));
      }
    }
    // An empty series leaves no part selected, so ListBoxChipsClick leaves the edit box's text as
    // it was.
    if (ListBoxChips->count() > 0) ListBoxChips->setCurrentRow(0);
  }
  ListBoxChipsClick();
}

void ChipSelectDialog::ListBoxChipsClick() {
  // With no part selected, any typed or earlier name stays in the edit box.
  if (SelectedRow(ListBoxChips) >= 0) EditSelChip->setText(ListBoxChips->currentItem()->text());
}

bool ChipSelectDialog::BitBtnOKClick() {
  const int series = SelectedRow(ListBoxSeries);
  const auto catalogue = ChipCatalogue();
  // With no series selected, the descriptor's current series code is passed on.
  const uint8_t seriesCode = series >= 0 && static_cast<size_t>(series) < catalogue.size()
                                 ? catalogue[static_cast<size_t>(series)].Code
                                 : chip_.ChipSeriesCode;
  // The index is stored in one byte, as the units receive it: no selection (-1) becomes 0xFF.
  const auto chipIndex = static_cast<uint8_t>(SelectedRow(ListBoxChips));
  // The typed text is taken unchanged; the list only supplies the series code and the index.
  const std::string name = EditSelChip->text().toStdString();
  // SelectChip answers with a refusal text, or with nothing when the chip was selected.
  if (const auto refusal = SelectChip(chip_, mem_, name, seriesCode, chipIndex)) {
    ShowMessage(QString::fromStdString(*refusal));
    return false;
  }
  return true;
}

}  // namespace tarvek
