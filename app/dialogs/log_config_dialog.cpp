/*
 * Builds the log configuration dialog, keeps its controls enabled in step with the check box and
 * the creation choice, and converts the controls to a LogConfig and back. Showing the dialog runs
 * showEvent and then FormShow, which resets both radio groups. Closing it by any route passes
 * through done, which calls FormClose to write the configuration for appDir_. The message boxes
 * and the browse dialog are reached only through the std::function members set in the constructor,
 * so a test can replace them before driving the public handlers.
 */
#include "app/dialogs/log_config_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

#include "app/widgets/radio_group_box.h"

namespace tarvek {

namespace {

// Items of the creation choice. Config maps index 1 to the customer's file, and OKClick and
// RadioGrpCreatClick test for 1, so this order has to stay.
const QStringList& CreationItems() {
  static const QStringList items{QStringLiteral("系统自动生成Logo文件"),
                                 QStringLiteral("客户指定Log文件")};
  return items;
}

// Items of the customer's mode. Config casts the selected index straight to CustomerLogMode, so
// the order here has to match that enum's values 0 to 2.
const QStringList& ModeItems() {
  static const QStringList items{QStringLiteral("生成新的文件"), QStringLiteral("覆盖原文件"),
                                 QStringLiteral("追加到原文件尾部")};
  return items;
}

// Returns the first selected path, or nothing when the operator cancels or the dialog hands back
// no file at all.
std::optional<QString> RunOpenDialogLog(QWidget* parent) {
  QFileDialog dialog(parent);
  ConfigureFileDialog(dialog, LogFileDialogParams());
  // A name typed here may be a file that appending is to create.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

}  // namespace

// A single filter pair gives the dialog one filter, so the chosen filter number stays 1. Title is
// left empty and Save false, so ConfigureFileDialog sets up an open dialog. "*.log" becomes the
// suffix added to a name typed without one.
FileDialogParams LogFileDialogParams() {
  FileDialogParams params;
  params.Filter = QStringLiteral("All Log Files(*.Log,*.Txt)|*.log;*.Txt");
  params.DefaultExt = QStringLiteral("*.log");
  return params;
}

// The dialog starts with logging checked and the system's file chosen, which is why the customer's
// controls start disabled. The layout stacks the check box, both groups, the name row (the edit
// stretched between label and browse button) and a right-aligned OK.
LogConfigDialog::LogConfigDialog(std::string appDir, QWidget* parent)
    : QDialog(parent), appDir_(std::move(appDir)) {
  setObjectName(QStringLiteral("LogCfgForm"));
  CheckBoxLog = new QCheckBox(this);
  CheckBoxLog->setObjectName(QStringLiteral("CheckBoxLog"));
  CheckBoxLog->setChecked(true);
  RadioGrpCreat = new RadioGroupBox(QString(), this);
  RadioGrpCreat->setObjectName(QStringLiteral("RadioGrpCreat"));
  RadioGrpCreat->SetItems(CreationItems());
  RadioGrpCreat->SetItemIndex(0);
  RadioGrpMod = new RadioGroupBox(QString(), this);
  RadioGrpMod->setObjectName(QStringLiteral("RadioGrpMod"));
  RadioGrpMod->SetItems(ModeItems());
  RadioGrpMod->SetItemIndex(0);
  LabelLogName = new QLabel(this);
  EditLogName = new QLineEdit(QString::fromUtf8(kDefaultCustomerLogName), this);
  EditLogName->setObjectName(QStringLiteral("EditLogName"));
  LabelLogName->setBuddy(EditLogName);
  SpeedButtonOP = new QPushButton(this);
  SpeedButtonOP->setObjectName(QStringLiteral("SpeedButtonOP"));
  OK = new QPushButton(this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setDefault(true);
  SetTexts();
  SetCustomerControlsEnabled(false);

  auto* name = new QHBoxLayout;
  name->addWidget(LabelLogName);
  name->addWidget(EditLogName, 1);
  name->addWidget(SpeedButtonOP);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckBoxLog);
  layout->addWidget(RadioGrpCreat);
  layout->addWidget(RadioGrpMod);
  layout->addLayout(name);
  layout->addLayout(buttons);

  // The three hooks default to the real boxes and dialog. A test may reassign them after
  // construction, because the handlers call them only through these members.
  ShowMessage = [this](const QString& text) { ShowInformationBox(this, text); };
  ShowError = [this](const QString& text) { ShowErrorReport(this, text); };
  OpenDialogLog = [this] { return RunOpenDialogLog(this); };
  connect(CheckBoxLog, &QCheckBox::clicked, this, &LogConfigDialog::CheckBoxLogClick);
  // idClicked carries the button's id, which RadioGrpCreatClick does not take; it reads ItemIndex
  // instead.
  connect(RadioGrpCreat->Group(), &QButtonGroup::idClicked, this,
          &LogConfigDialog::RadioGrpCreatClick);
  connect(SpeedButtonOP, &QPushButton::clicked, this, &LogConfigDialog::SpeedButtonOPClick);
  connect(OK, &QPushButton::clicked, this, &LogConfigDialog::OKClick);
}

// Called from both the constructor and FormShow, so every showing restores these texts.
void LogConfigDialog::SetTexts() {
  setWindowTitle(QStringLiteral("Config Log File."));
  CheckBoxLog->setText(QStringLiteral("生成Log文件"));
  RadioGrpCreat->setTitle(QStringLiteral("Log文件生成方式"));
  RadioGrpMod->setTitle(QStringLiteral("客户Log文件配置"));
  LabelLogName->setText(QStringLiteral("指定Log文件名：   "));
  SpeedButtonOP->setText(QStringLiteral("浏览"));
  OK->setText(QStringLiteral("OK"));
}

void LogConfigDialog::SetCustomerControlsEnabled(bool enabled) {
  RadioGrpMod->setEnabled(enabled);
  SpeedButtonOP->setEnabled(enabled);
  EditLogName->setEnabled(enabled);
}

// Any creation index other than 1, including -1 when no button is checked, reads as System. A mode
// index outside 0 to 2 falls back to New; for example, -1 gives New.
LogConfig LogConfigDialog::Config() const {
  LogConfig config;
  config.CheckBoxLog = CheckBoxLog->isChecked();
  config.RadioGrpCreat =
      RadioGrpCreat->ItemIndex() == 1 ? LogCreation::Customer : LogCreation::System;
  const int mode = RadioGrpMod->ItemIndex();
  config.RadioGrpMod =
      mode >= 0 && mode <= 2 ? static_cast<CustomerLogMode>(mode) : CustomerLogMode::New;
  config.EditLogName = EditLogName->text().toStdString();
  return config;
}

// Sets the controls without going through the click handlers, so it applies the enabling rules
// itself. The creation group follows the check box, and mode, name and browse are enabled only
// when logging is on and the customer's file is chosen.
void LogConfigDialog::SetConfig(const LogConfig& config) {
  CheckBoxLog->setChecked(config.CheckBoxLog);
  const bool customer = config.RadioGrpCreat == LogCreation::Customer;
  RadioGrpCreat->SetItemIndex(customer ? 1 : 0);
  RadioGrpMod->SetItemIndex(static_cast<int>(config.RadioGrpMod));
  EditLogName->setText(QString::fromStdString(config.EditLogName));
  RadioGrpCreat->setEnabled(config.CheckBoxLog);
  SetCustomerControlsEnabled(config.CheckBoxLog && customer);
}

// Spontaneous show events come from the window system, such as restoring a minimised window; only
// the program's own show resets the choices.
void LogConfigDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// RadioGrpCreatClick runs last so the enabling matches index 0: the customer's controls end up
// disabled and the mode at its first item. The check box and the name are left untouched.
void LogConfigDialog::FormShow() {
  SetTexts();
  RadioGrpCreat->SetItems(CreationItems());
  RadioGrpCreat->SetItemIndex(0);
  RadioGrpMod->SetItems(ModeItems());
  RadioGrpMod->SetItemIndex(0);
  RadioGrpCreatClick();
}

// accept, reject and closing the window all end in done. The base call runs first, so the dialog
// is already hidden and its result set when the file is written.
void LogConfigDialog::done(int result) {
  QDialog::done(result);
  FormClose();
}

// Any std::exception from writing is caught here and shown through ShowError instead of leaving
// the slot.
void LogConfigDialog::FormClose() {
  try {
    WriteLogConfig(appDir_, Config());
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  }
}

// Only the customer's file (index 1) needs a name, and only an empty text is refused; with the
// system's file the dialog closes whatever the name box holds.
void LogConfigDialog::OKClick() {
  if (RadioGrpCreat->ItemIndex() == 1 && EditLogName->text().isEmpty()) {
    ShowMessage(QStringLiteral("请输入有效的Log文件名称！"));
    EditLogName->setFocus();
    return;
  }
  accept();
}

// A cancelled browse leaves the name box unchanged.
void LogConfigDialog::SpeedButtonOPClick() {
  if (const auto path = OpenDialogLog()) EditLogName->setText(*path);
}

// Checking enables the creation group together with the customer's mode, name and browse button,
// whatever creation item is selected; unchecking disables all of them.
void LogConfigDialog::CheckBoxLogClick() {
  const bool enabled = CheckBoxLog->isChecked();
  RadioGrpCreat->setEnabled(enabled);
  SetCustomerControlsEnabled(enabled);
}

// Also called by FormShow. Resetting the mode here means every switch between the system's and the
// customer's file starts the mode from its first item.
void LogConfigDialog::RadioGrpCreatClick() {
  SetCustomerControlsEnabled(RadioGrpCreat->ItemIndex() == 1);
  RadioGrpMod->SetItemIndex(0);
}

}  // namespace tarvek
