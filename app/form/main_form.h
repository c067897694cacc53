#pragma once

#include <QMainWindow>
#include <array>

#include "app/widgets/info_log_view.h"
#include "app/widgets/number_box.h"
#include "app/widgets/radio_group_box.h"
#include "app/widgets/typed_line_edit.h"
#include "app/widgets/unit_gauge.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;

// The main window's face: every control with its caption, hint, default, range and place, and
// the few rules that only change what is shown. It owns no station state and runs no command;
// the window's controller connects the buttons, menu items and check boxes below. Member names
// are the control names the rest of the program uses.
class MainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainForm(QWidget* parent = nullptr);

  static constexpr int kClientWidth = 917;
  static constexpr int kClientHeight = 587;
  // Height of a page of the view switcher; the right side of "Chip Setting" is laid out in it.
  static constexpr int kPageHeight = 487;
  static constexpr int kLogTop = 28;
  static constexpr int kGaugeHeight = 18;

  // Shows the progress bars for the number of units and gives the log the room they leave. With
  // two to four units the second to fourth bars keep the visibility they had (visible as
  // created), as the window has always done.
  void ArrangeGauges(int unitCount);
  // The data-flash controls: two check boxes, four menu items and the "Data Flash" tab.
  void ShowEepControls(bool show);
  void ShowDataFlashTab();

  // Tool bar, left to right.
  QToolBar* PanelBtns;
  QToolButton* SpdBtnExit;
  QToolButton* SpdBtnOpen;
  QToolButton* SpdBtnLoadMore;
  QToolButton* SpdBtnLdPrj;
  QToolButton* SpdBtnDownLoad;
  QToolButton* AutoSpdBtn;
  QToolButton* SpdBtnBlankChk;
  QToolButton* SpdBtnErase;
  QToolButton* SpdBtnProg;
  QToolButton* SpdBtnVerify;
  QToolButton* SpdBtnWrtOPB;

  // View switcher and its pages.
  QTabWidget* ViewPageCtrl;
  QWidget* ChipSett;
  QWidget* TabSheetFlash;
  QWidget* TabSheetEEP;
  QTableView* HexViewer;
  QTableView* EEPDataView;
  QAction* EEPDataViewLoadFile;  // the data-flash view's context menu item "Load File"

  // Group "芯片设置".
  QGroupBox* GroupBoxChip;
  QLabel* LabelMcu;
  QLineEdit* MCUNameEdit;
  QToolButton* DevButton;
  QLabel* LabelCpInf;
  QLabel* DpCpInfX;
  RadioGroupBox* RadioGpVolt;
  RadioGroupBox* RadioGrpSpdF;
  QCheckBox* ChkBoxErsEEP;
  QCheckBox* ChkBoxPrgEEP;
  QCheckBox* CheckBoxOpt;
  QPushButton* BtnOptionCfg;

  // Group "烧写功能配置" and its pages.
  QGroupBox* GroupBoxCfg;
  QTabWidget* PageControlSet;
  QWidget* TabSheetCP;
  QLabel* LabelMaxNum;
  NumberBox* SpinEditNum;
  QCheckBox* CheckBoxCtrl;
  QCheckBox* ChkBoxBlkEr;
  QCheckBox* ChkBoxRunSHT;
  NumberBox* SpinEditRTM;
  QCheckBox* ChkBoxAuto;
  QLabel* LabelTimIn;
  NumberBox* SpinEditIn;
  QLabel* LabelTimOut;
  NumberBox* SpinEditOut;

  QWidget* TabSheetSN;
  QLabel* LabelSNC;
  TypedLineEdit* SNEdit1;
  QLabel* LabelSnGain;
  TypedLineEdit* GainEdit;
  QLabel* LabelSNAddr;
  TypedLineEdit* AddrEdit;
  QCheckBox* SNOrderChk;
  QCheckBox* CheckBoxSN;
  QCheckBox* ChkBoxPCSN;
  QCheckBox* ChkBoxSNDP;
  QPushButton* ButtonCfgSN;
  QLabel* LabelDEVA;
  TypedLineEdit* EditDevAdr;

  QWidget* TabSheetSG;
  QCheckBox* ChkBoxVDD;
  QCheckBox* CheckBoxRun;
  QLabel* LabelPowUp;
  NumberBox* SpinEditVddTim;
  QLabel* LabelPowDW;
  NumberBox* SpinEditPWDTim;
  RadioGroupBox* RadioGrpRST;

  // Group "通讯配置".
  QGroupBox* GroupBoxCom;
  QLabel* LabelSelDev;
  QComboBox* ComboBoxCOM;
  QPushButton* BitBtnFindDev;

  // Right side of "Chip Setting".
  QWidget* RightSide;
  QLabel* InfoPanel;
  InfoLogView* InfoMemo;
  UnitGauge* Gauge1;
  UnitGauge* Gauge2;
  UnitGauge* Gauge3;
  UnitGauge* Gauge4;
  UnitGauge* Gauge5;
  UnitGauge* Gauge6;
  UnitGauge* Gauge7;
  UnitGauge* Gauge8;
  UnitGauge* Gauge9;
  UnitGauge* Gauge10;
  std::array<UnitGauge*, 10> Gauges;  // Gauge1 .. Gauge10 by unit index

  // Status bar: file checksum, chip checksum, file name.
  QStatusBar* StatusBar1;
  std::array<QLabel*, 3> StatusPanels;

  // Main menu.
  QMenu* MenuFile;
  QAction* MenuLoadObjectFile;
  QAction* LoadEepDataFile1;
  QAction* MenuSaveMemoryToFile;
  QAction* SaveEepDatatoFile1;
  QAction* MenuSaveToProjectFile;
  QAction* MenuLoadFromProjectFile;
  QAction* MenuShowChipOptionData;
  QAction* MenuConfigLogFile;
  QAction* MenuExit;

  QMenu* MenuCommand;
  QAction* MenuDownload;
  QAction* MenuAutoProgram;
  QAction* MenuBlankCheck;
  QAction* MenuEraseChip;
  QAction* MenuProgramming;
  QAction* MenuVerification;
  // Checkable: Auto Program and Verify compare the chip's checksums instead of reading every
  // block back (the station's setting, kept in its folder).
  QAction* MenuVerifyByChecksum;
  QAction* MenuWriteOptionByte;
  QAction* WriteEepDataMemory1;
  QAction* MenuDoFirmwareUpgrade;

  QMenu* MenuRead;
  QAction* MenuReadMainMemory;
  QAction* ReadEEPMemory1;
  QAction* MenuReadChipOptionSetting;
  QAction* MenuReadChipCheckSum;
  QAction* MenuReadChipInformation;
  QAction* MenuReadSpecificAddress;

  QAction* StartOfflineProgrm1;

  QMenu* MenuHelp;
  QAction* MenuAbout;

 protected:
  QMenu* createPopupMenu() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildMenus();
  void BuildChipSettingPage();
  QGroupBox* BuildChipGroup();
  QGroupBox* BuildConfigGroup();
  QGroupBox* BuildComGroup();
  void BuildRightSide();
  void BuildStatusBar();
  // A hidden menu item still answers its shortcut key.
  void KeepShortcutWhileHidden(QAction* action);
  void FitPageHeight();
  // Geometry of the status line, the log and the bars for the current arrangement.
  void PlaceRightSide();

  int arrangedUnits_ = 10;
  bool pageFitted_ = false;
};
