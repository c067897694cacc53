#include "app/window/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "app/dialogs/bmi_dialog.h"
#include "app/dialogs/chip_select_dialog.h"
#include "app/dialogs/config_sn_dialog.h"
#include "app/dialogs/file_dialogs.h"
#include "app/dialogs/log_config_dialog.h"
#include "app/views/memory_view_models.h"
#include "app/views/memory_view_setup.h"
#include "app/window/job_controls_form.h"
#include "app/window/qt_notification_sink.h"
#include "app/window/window_operator.h"
#include "core/typed_number.h"
#include "files/file_error.h"
#include "link/supervision.h"
#include "serial/comm_types.h"
#include "station/production_log.h"
#include "station/project_job.h"
#include "station/serial_numbers.h"

using tarvek::UnitCommand;

namespace {

constexpr const char* kChipPrompt = "请选择目标MCU的型号...";
constexpr const char* kSelectChipFirst = "请先选择芯片型号！";
// The bars and the unit list are redrawn every fourth tick (40 ms), not on every reply.
constexpr int kRedrawTicks = 4;
constexpr const char* kCloseWhileRunning = "有设备正在执行操作，确定要退出程序吗？";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A widget where a typed blank or return is text: it receives the Auto Program key as well.
bool TakesTypedText(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) != nullptr)
    return !widget->property("readOnly").toBool();
  if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) return true;
  if (qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
      qobject_cast<const QTextEdit*>(widget) != nullptr) {
    return !widget->property("readOnly").toBool();
  }
  return false;
}

}  // namespace

MainWindow::MainWindow(std::string appDir, const tarvek::Clock& clock,
                       std::vector<std::string> parameters, QWidget* parent)
    : MainForm(parent), clock_(clock), parameters_(std::move(parameters)) {
  sink_ = std::make_unique<QtNotificationSink>(this);
  operator_ = std::make_unique<WindowOperator>(*this, clock_);
  // The window writes the decoded flash driver into its working folder.
  station_ = std::make_unique<tarvek::Station>(tarvek::StationSetup{.appDir = std::move(appDir),
                                                                    .devices = {},
                                                                    .driverCopyFolder = ".",
                                                                    .op = *operator_,
                                                                    .sink = *sink_,
                                                                    .clock = clock_});
  tarvek::StationState& state = station_->State();
  flashView_ = std::make_unique<tarvek::FlashViewModel>(*state.images, state.chip);
  eepView_ = std::make_unique<tarvek::EepViewModel>(*state.images, state.chip);
  operator_->UseViews(flashView_.get(), eepView_.get());
  tarvek::SetUpMemoryView(HexViewer, flashView_.get(), tarvek::FlashViewTextColour());
  tarvek::SetUpMemoryView(EEPDataView, eepView_.get(), tarvek::EepViewTextColour());

  // A download-only run of the command line ends the program once every unit has the job.
  station_->OnDownloadOnlyDone([this] { QTimer::singleShot(0, this, &QWidget::close); });
  station_->OnLoadProject([this](const std::string& path) { return LoadProject(path, true); });

  about_ = new AboutForm(this);
  LogCfgForm_ = new tarvek::LogConfigDialog(station_->AppDir(), this);
  configSn_ = new tarvek::ConfigSnDialog(this);
  configSn_->Write = [this](int region, const QString& addressText, int format,
                            const QString& dataText) {
    tarvek::StationState& s = station_->State();
    const auto bytes = tarvek::FixedSnDataBytes(dataText.toStdString(),
                                                format == tarvek::ConfigSnDialog::kHexFormat
                                                    ? tarvek::FixedDataFormat::Hex
                                                    : tarvek::FixedDataFormat::Text);
    Guarded([&] {
      tarvek::WriteFixedSnData(s.chip, *s.images, *operator_,
                               region == tarvek::ConfigSnDialog::kEepRegion
                                   ? tarvek::FixedDataRegion::Eep
                                   : tarvek::FixedDataRegion::Main,
                               addressText.toStdString(), bytes);
    });
  };
  ConnectCommands();
  qApp->installEventFilter(this);

  // Timer1 supervises the busy units from creation on; its ticks count their time-outs.
  Timer1.setTimerType(Qt::PreciseTimer);
  Timer1.setInterval(tarvek::kSupervisionTickMs);
  connect(&Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  Timer1.start();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  Timer1.stop();
  station_->CloseAllPorts();
}

template <typename Action>
void MainWindow::Guarded(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    operator_->ShowError(error.what());
  }
}

void MainWindow::ConnectCommands() {
  const auto command = [this](UnitCommand c) { return [this, c] { RunCommand(c); }; };
  connect(SpdBtnExit, &QToolButton::clicked, this, &MainWindow::Exit);
  connect(MenuExit, &QAction::triggered, this, &MainWindow::Exit);
  connect(SpdBtnOpen, &QToolButton::clicked, this, [this] { LoadFile(0); });
  connect(MenuLoadObjectFile, &QAction::triggered, this, [this] { LoadFile(0); });
  connect(SpdBtnLoadMore, &QToolButton::clicked, this, [this] { LoadFile(1); });
  connect(LoadEepDataFile1, &QAction::triggered, this, [this] { LoadFile(2); });
  connect(EEPDataViewLoadFile, &QAction::triggered, this, [this] { LoadFile(2); });
  connect(MenuSaveMemoryToFile, &QAction::triggered, this, [this] { SaveFile(0); });
  connect(SaveEepDatatoFile1, &QAction::triggered, this, [this] { SaveFile(1); });
  connect(SpdBtnLdPrj, &QToolButton::clicked, this, &MainWindow::SpdBtnLdPrjClick);
  connect(MenuLoadFromProjectFile, &QAction::triggered, this, &MainWindow::SpdBtnLdPrjClick);
  connect(MenuSaveToProjectFile, &QAction::triggered, this, &MainWindow::SavetoProjectFile1Click);

  connect(SpdBtnDownLoad, &QToolButton::clicked, this, command(UnitCommand::Download));
  connect(MenuDownload, &QAction::triggered, this, command(UnitCommand::Download));
  connect(AutoSpdBtn, &QToolButton::clicked, this, command(UnitCommand::AutoProgram));
  connect(MenuAutoProgram, &QAction::triggered, this, command(UnitCommand::AutoProgram));
  connect(SpdBtnBlankChk, &QToolButton::clicked, this, command(UnitCommand::BlankCheck));
  connect(MenuBlankCheck, &QAction::triggered, this, command(UnitCommand::BlankCheck));
  connect(SpdBtnErase, &QToolButton::clicked, this, command(UnitCommand::Erase));
  connect(MenuEraseChip, &QAction::triggered, this, command(UnitCommand::Erase));
  connect(SpdBtnProg, &QToolButton::clicked, this, command(UnitCommand::Program));
  connect(MenuProgramming, &QAction::triggered, this, command(UnitCommand::Program));
  connect(SpdBtnVerify, &QToolButton::clicked, this, command(UnitCommand::Verify));
  connect(MenuVerification, &QAction::triggered, this, command(UnitCommand::Verify));
  // The choice holds for the units started from now on and is kept in the station folder; a
  // folder that cannot take it leaves it for this run, and says why.
  connect(MenuVerifyByChecksum, &QAction::toggled, this,
          [this](bool on) { Guarded([this, on] { station_->KeepVerifyByChecksum(on); }); });
  connect(SpdBtnWrtOPB, &QToolButton::clicked, this, command(UnitCommand::WriteBmi));
  connect(MenuWriteOptionByte, &QAction::triggered, this, command(UnitCommand::WriteBmi));
  connect(WriteEepDataMemory1, &QAction::triggered, this, command(UnitCommand::WriteEep));
  connect(MenuReadMainMemory, &QAction::triggered, this, command(UnitCommand::ReadMain));
  connect(ReadEEPMemory1, &QAction::triggered, this, command(UnitCommand::ReadEep));
  connect(MenuReadChipOptionSetting, &QAction::triggered, this, command(UnitCommand::ReadBmi));
  connect(MenuReadChipCheckSum, &QAction::triggered, this, command(UnitCommand::ReadChecksum));
  connect(MenuReadChipInformation, &QAction::triggered, this, command(UnitCommand::ReadChipInfo));
  connect(MenuReadSpecificAddress, &QAction::triggered, this, command(UnitCommand::ReadAddress));

  connect(DevButton, &QToolButton::clicked, this, &MainWindow::DevButtonClick);
  connect(MCUNameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    Guarded([&] { station_->ChipChange(text.toStdString()); });
  });
  connect(BtnOptionCfg, &QPushButton::clicked, this, &MainWindow::BtnOptionCfgClick);
  connect(BitBtnFindDev, &QPushButton::clicked, this, &MainWindow::BitBtnFindDevClick);
  connect(ButtonCfgSN, &QPushButton::clicked, this, &MainWindow::ButtonCfgSNClick);
  // Like a click, a programmatic change (a loaded project) rewrites the number the new way.
  connect(ChkBoxSNDP, &QCheckBox::toggled, this, &MainWindow::ChkBoxSNDPClick);
  connect(MenuAbout, &QAction::triggered, about_, &QDialog::exec);
  connect(StartOfflineProgrm1, &QAction::triggered, this, [this] {
    Guarded([this] { station_->StartOfflineProgrm1Click(); });
    RefreshUnitList();
  });
  connect(MenuDoFirmwareUpgrade, &QAction::triggered, this,
          [this] { Guarded([this] { station_->DoFirmwareUpgrade1Click(); }); });
  connect(MenuConfigLogFile, &QAction::triggered, this, &MainWindow::MenuConfigLogFileClick);
  // "Show Chip Option Data" has never done anything.
}

void MainWindow::showEvent(QShowEvent* event) {
  MainForm::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void MainWindow::FormShow() {
  PageControlSet->setCurrentIndex(0);
  RadioGrpRST->SetItems({QStringLiteral("输出常低电平"), QStringLiteral("关闭输出(高阻)"),
                         QStringLiteral("输出复位后关闭")},
                        1);
  RadioGrpRST->SetItemIndex(0);
  StatusPanels[0]->setText(QStringLiteral("文件校验和："));
  StatusPanels[1]->setText(QStringLiteral("芯片校验和："));
  ViewPageCtrl->setCurrentIndex(0);

  // The start-up is the station's; the window draws between its steps.
  station_->StartUp({.commandLine = parameters_,
                     .logMissingFirmware = true,
                     .searchUnits = true,
                     .chipStateReset =
                         [this] {
                           flashView_->Clear();
                           eepView_->Clear();
                           MCUNameEdit->setText(QString::fromUtf8(kChipPrompt));
                           ShowEepControls(false);
                         },
                     .unitsListed =
                         [this] {
                           RefreshUnitList();
                           ArrangeGauges(station_->State().link->UnitCount);
                         }});
  // The log configuration dialog shows the choice the start-up read.
  LogCfgForm_->SetConfig(station_->ProductionLogFile().Config());
  {
    const QSignalBlocker quiet(MenuVerifyByChecksum);
    MenuVerifyByChecksum->setChecked(station_->VerifyByChecksum());
  }
  // The first focus is on the information log, where no key does anything but scroll: whatever
  // the operator presses first, it is never also a tool bar button's or a check box's.
  InfoMemo->setFocus(Qt::OtherFocusReason);
}

void MainWindow::Timer1Timer() {
  station_->Tick();
  if (++ticks_ % kRedrawTicks == 0) {
    operator_->DrawGauges();
    RefreshUnitList();
    LockSerialNumbersWhileRunning();
  }
}

void MainWindow::LockSerialNumbersWhileRunning() {
  // The serial-number settings are part of the job: while units run they can be read, not
  // changed. The page's own controls keep their enabled states for when it is unlocked.
  TabSheetSN->setEnabled(!station_->AnyRunning());
}

void MainWindow::RefreshUnitList() {
  const tarvek::PortList& box = station_->State().box;
  if (box.entries == shownUnitList_ && ComboBoxCOM->currentText() == Q(box.text)) return;
  shownUnitList_ = box.entries;
  ComboBoxCOM->clear();
  for (const auto& entry : box.entries) ComboBoxCOM->addItem(Q(entry));
  const int shown = ComboBoxCOM->findText(Q(box.text));
  if (shown >= 0) {
    ComboBoxCOM->setCurrentIndex(shown);
  } else {
    ComboBoxCOM->setPlaceholderText(box.text.empty() ? QStringLiteral("请选择通讯口......")
                                                     : Q(box.text));
    ComboBoxCOM->setCurrentIndex(-1);
  }
}

void MainWindow::RunCommand(UnitCommand command) {
  // Every command shows the operating page, but the data-flash read, which fills its own view.
  if (command != UnitCommand::ReadEep) ViewPageCtrl->setCurrentIndex(0);
  if (command == UnitCommand::Verify) PanelBtns->setFocus();
  station_->State().controls = ReadJobControls(*this);
  Guarded([&] { station_->RunCommand(command); });
  LockSerialNumbersWhileRunning();
}

void MainWindow::ApplyChipName(const std::string& name) {
  // An unchanged text raises no change: the chip change runs only for another name.
  MCUNameEdit->setText(Q(name));
}

void MainWindow::DevButtonClick() {
  // The dialog edits the chip in place: refused before it opens.
  if (station_->RefuseWhileRunning()) return;
  tarvek::StationState& state = station_->State();
  {
    tarvek::ChipSelectDialog dialog(state.chip, *state.images, this);
    dialog.exec();
  }
  ApplyChipName(state.chip.ChipName);
}

void MainWindow::BtnOptionCfgClick() {
  if (station_->RefuseWhileRunning()) return;
  tarvek::StationState& state = station_->State();
  {
    tarvek::BmiDialog dialog(state.chip, *state.images, this);
    dialog.exec();
  }
  station_->BmiSettingClosed();
}

void MainWindow::ButtonCfgSNClick() {
  tarvek::StationState& s = station_->State();
  if (station_->RefuseWhileRunning()) return;
  if (!tarvek::CanSetFixedSnData(s.chip, *operator_)) return;
  configSn_->SetRegionStarts(tarvek::FixedDataRegionStart(s.chip, tarvek::FixedDataRegion::Main),
                             tarvek::FixedDataRegionStart(s.chip, tarvek::FixedDataRegion::Eep));
  configSn_->exec();
  tarvek::FixedSnDataDialogClosed(s.chip, *s.images, *operator_);
}

void MainWindow::ChkBoxSNDPClick() {
  Guarded([this] {
    const std::string shown =
        tarvek::SerialNumberTextShownAs(SNEdit1->text().toStdString(), ChkBoxSNDP->isChecked());
    SNEdit1->setText(Q(shown));
  });
}

void MainWindow::BitBtnFindDevClick() {
  Guarded([this] { station_->FindDevices(); });
  RefreshUnitList();
}

void MainWindow::MenuConfigLogFileClick() {
  // The dialog has written its configuration file as it closed.
  LogCfgForm_->exec();
  station_->ConfigureProductionLog(LogCfgForm_->Config());
}

void MainWindow::LoadFile(int kind) {
  static constexpr tarvek::FileDialogKind kKinds[] = {tarvek::FileDialogKind::Load,
                                                      tarvek::FileDialogKind::LoadMore,
                                                      tarvek::FileDialogKind::LoadEep};
  if (station_->RefuseWhileRunning()) return;
  if (!station_->State().chip.ChipSelected) {
    operator_->ShowMessage(kSelectChipFirst);
    return;
  }
  const auto choice = tarvek::RunFileDialog(this, kKinds[kind]);
  if (!choice) return;
  const std::string path = choice->Path.toStdString();
  Guarded([&] {
    if (kind == 0) station_->LoadObjectFile(path);
    if (kind == 1) station_->LoadMoreObjectFile(path);
    if (kind == 2) station_->LoadEepFile(path);
  });
}

void MainWindow::SaveFile(int kind) {
  const auto choice = tarvek::RunFileDialog(
      this, kind == 0 ? tarvek::FileDialogKind::SaveMemory : tarvek::FileDialogKind::SaveEep);
  if (!choice) return;
  const std::string path = choice->Path.toStdString();
  Guarded([&] {
    if (kind == 0) {
      station_->SaveMemoryFile(path, tarvek::SaveFormatForFilter(choice->FilterNumber));
    } else {
      station_->SaveEepFile(path);
    }
  });
}

void MainWindow::SpdBtnLdPrjClick() {
  if (station_->RefuseWhileRunning()) return;
  const auto choice = tarvek::RunFileDialog(this, tarvek::FileDialogKind::OpenProject);
  if (choice) LoadProject(choice->Path.toStdString());
}

bool MainWindow::LoadProject(const std::string& path, bool cmdProjectGiven) {
  int code = -1;
  Guarded([&] { code = tarvek::LoadProjectFile(*station_, path, cmdProjectGiven); });
  if (code != tarvek::kProjectLoaded) return false;
  {
    // The load has run the chip change, also for an unchanged name: the edit only shows it.
    const QSignalBlocker shownOnly(MCUNameEdit);
    MCUNameEdit->setText(Q(station_->State().chip.ChipName));
  }
  WriteJobControls(*this, station_->State().controls);
  return true;
}

void MainWindow::SavetoProjectFile1Click() {
  if (!tarvek::ProjectSaveAllowed(station_->State(), *operator_)) return;
  const auto choice = tarvek::RunFileDialog(this, tarvek::FileDialogKind::SaveProject);
  if (!choice) return;
  station_->State().controls = ReadJobControls(*this);
  Guarded([&] { tarvek::SaveProjectFile(*station_, choice->Path.toStdString()); });
}

void MainWindow::Exit() {
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a run leaves half-programmed chips without a result: asked first.
  if (station_->AnyRunning() &&
      QMessageBox::question(this, QString(), QString::fromUtf8(kCloseWhileRunning),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  station_->ShutDown();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: a blank or a return anywhere in the window starts Auto Program, and the key
  // still goes on to the focused control. A key the focused widget ignores travels up through
  // its parents; it counts once. The next press can come in the same object with the same time
  // stamp (two keys within a millisecond, a scanner typing, keys sent by a program), so only a
  // parent of the widget the press reached first marks it as the one already counted. Keys of a
  // dialog or a message box are theirs alone.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const auto* widget = static_cast<const QWidget*>(watched);
    const bool passedUp = key == lastKey_ && key->timestamp() == lastKeyTime_ &&
                          lastKeyReceiver_ != nullptr && widget != lastKeyReceiver_ &&
                          widget->isAncestorOf(lastKeyReceiver_);
    if (!passedUp && widget->window() == this && QApplication::activeModalWidget() == nullptr) {
      lastKey_ = key;
      lastKeyTime_ = key->timestamp();
      lastKeyReceiver_ = widget;
      const QString text = key->text();
      if (text == QStringLiteral(" ") || text == QStringLiteral("\r")) {
        RunCommand(UnitCommand::AutoProgram);
        // One key, one action: only a text entry also takes it (a blank typed into the serial
        // number); a button, a check box or a list would act on it a second time.
        if (!TakesTypedText(widget)) return true;
      }
    }
  }
  return MainForm::eventFilter(watched, event);
}
