#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/dialogs/dialog_messages.h"
#include "app/dialogs/file_dialogs.h"
#include "station/log_config.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class RadioGroupBox;

namespace tarvek {

// The filter and default extension of the browse button's open dialog.
FileDialogParams LogFileDialogParams();

// The log configuration dialog (TLogCfgForm, "Config Log File."): which production log file the
// program writes when it ends. Created once with the window and kept; its controls are the
// configuration. Every close, however it comes, writes "GenLogX.cfg" into the program's folder.
//
// Each opening returns both choices to their first item (the system's file, a new file); the
// check box and the file name keep what they held.
//
// The handlers are public so that a test can drive the dialog without a modal loop.
class LogConfigDialog : public QDialog {
  Q_OBJECT

 public:
  // `appDir`: the program's folder, with its trailing '/'.
  explicit LogConfigDialog(std::string appDir, QWidget* parent = nullptr);

  // The controls' state as a configuration, and back (the start-up's file).
  LogConfig Config() const;
  void SetConfig(const LogConfig& config);

  // Runs when the dialog is shown: the texts again, both choices back to their first item.
  void FormShow();
  // Every close: writes the configuration file; a failure is shown as the application's error.
  void FormClose();
  // OK: a customer's file needs a name ("请输入有效的Log文件名称！", the name box gets the focus
  // and the dialog stays); otherwise the dialog closes.
  void OKClick();
  // Browse: a file picked in the open dialog goes into the name box.
  void SpeedButtonOPClick();
  // The check box enables or disables every other choice with it.
  void CheckBoxLogClick();
  // The customer's file enables its mode, name and browse button, the system's disables them;
  // either way the mode returns to its first item.
  void RadioGrpCreatClick();

  QCheckBox* CheckBoxLog;
  RadioGroupBox* RadioGrpCreat;
  RadioGroupBox* RadioGrpMod;
  QLabel* LabelLogName;
  QLineEdit* EditLogName;
  QPushButton* SpeedButtonOP;
  QPushButton* OK;

  // The message of OK; an information box unless a test replaces it.
  MessageFn ShowMessage;
  // The error of writing the configuration file; the application's error report unless a test
  // replaces it.
  MessageFn ShowError;
  // The browse button's open dialog (OpenDialogLog): the path picked, nothing when cancelled.
  std::function<std::optional<QString>()> OpenDialogLog;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetTexts();
  void SetCustomerControlsEnabled(bool enabled);

  std::string appDir_;
};

}  // namespace tarvek
