#pragma once

#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form/about_form.h"
#include "app/form/main_form.h"
#include "core/clock.h"
#include "station/station.h"

namespace tarvek {
class ConfigSnDialog;
class FlashViewModel;
class EepViewModel;
class LogConfigDialog;
}  // namespace tarvek
class QtNotificationSink;
class WindowOperator;

// The main window (TGenMFrmARM): the form with the station behind it. The window only draws and
// asks; every command runs in the station, on this thread, between the ports' notifications and
// the 10 ms timer's ticks.
class MainWindow : public MainForm {
  Q_OBJECT

 public:
  // `appDir`: the program's folder (with or without its trailing '/'), where the connection
  // settings, the flash driver and the firmware file are looked up.
  // `parameters`: the command line after the program name and Qt's own options.
  explicit MainWindow(std::string appDir, const tarvek::Clock& clock,
                      std::vector<std::string> parameters = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  tarvek::Station& Station() { return *station_; }
  WindowOperator& Operator() { return *operator_; }
  tarvek::LogConfigDialog& LogCfgForm() { return *LogCfgForm_; }
  tarvek::ProductionLog& ProductionLog() { return station_->ProductionLogFile(); }
  // The window's initialisation, done once when it is first shown.
  void FormShow();
  // Runs a command as its button does: the page switch, the job controls, the station.
  void RunCommand(tarvek::UnitCommand command);
  // The chip selection dialog's result, as the chip edit's change applies it.
  void ApplyChipName(const std::string& name);
  // Load from project file, after its dialog (or a project named on the command line): the
  // station's load, then the chip name and the restored controls in the form. False when the
  // project did not load; the current job is then untouched.
  bool LoadProject(const std::string& path, bool cmdProjectGiven = false);
  // The fixed serial-number data dialog, created with the window and kept.
  tarvek::ConfigSnDialog& ConfigSnForm() { return *configSn_; }
  // The serial number page's button and decimal box.
  void ButtonCfgSNClick();
  void ChkBoxSNDPClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectCommands();
  void Timer1Timer();
  void RefreshUnitList();
  void LockSerialNumbersWhileRunning();
  void DevButtonClick();
  void BtnOptionCfgClick();
  void BitBtnFindDevClick();
  void MenuConfigLogFileClick();
  void SpdBtnLdPrjClick();
  void SavetoProjectFile1Click();
  void LoadFile(int kind);
  void SaveFile(int kind);
  void Exit();
  // Runs `action` and shows what stops it (a file, a port, a number) as the application's error
  // report, as a toolkit's default handler would.
  template <typename Action>
  void Guarded(Action action);

  const tarvek::Clock& clock_;
  std::unique_ptr<QtNotificationSink> sink_;
  std::unique_ptr<tarvek::FlashViewModel> flashView_;
  std::unique_ptr<tarvek::EepViewModel> eepView_;
  std::unique_ptr<WindowOperator> operator_;
  std::unique_ptr<tarvek::Station> station_;
  AboutForm* about_;
  tarvek::LogConfigDialog* LogCfgForm_;
  tarvek::ConfigSnDialog* configSn_;
  QTimer Timer1;
  int ticks_ = 0;
  bool shown_ = false;
  // The key press the key preview last counted, and the widget it reached first.
  const QKeyEvent* lastKey_ = nullptr;
  quint64 lastKeyTime_ = 0;
  QPointer<const QWidget> lastKeyReceiver_;
  std::vector<std::string> shownUnitList_;
  std::vector<std::string> parameters_;
};
