/*
 * Builds the programmer's main window once, in the constructor: menus, a tool bar, a three-tab
 * view (chip settings, main flash, data flash) and a status bar, with each control held in a
 * public member. The chip-settings page splits into a fixed-width left column of three group boxes
 * laid out by Qt and a right side placed by hand. On that right side, PlaceRightSide puts the info
 * panel, the log and the bars at fixed tops chosen by ArrangeGauges from the unit count, and the
 * event filter re-runs it whenever that side is resized. Check boxes enable the number boxes and
 * serial edits they govern through toggled, so values set by the program keep the enabling right.
 * On the first show, FitPageHeight adjusts the tool bar so the page keeps its designed height
 * inside the fixed window.
 */
#include "app/form/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// BuildChipSettingPage gives the right side stretch 1, so it takes whatever page width remains
// after this column.
constexpr int kLeftWidth = 468;  // the three groups; the log and the bars take the rest

// Tops of Gauge1, Gauge2, ... for each way of arranging the bars, and the log height they leave.
struct GaugeRow {
  // How many bars this arrangement places, counting from Gauge1; PlaceRightSide reads only this
  // many entries of tops.
  int shown;
  // The log's height in this arrangement. The log ends just above the first bar: first top minus
  // log height is 30 to 32 in every row (466 − 436, 408 − 376, 331 − 300, 292 − 262).
  int logHeight;
  // The y of each bar on the right side. Entries past shown are zeros from the brace initialiser
  // and are never read. The last bar sits at 466 in every row, and the others step up by 19 or 20.
  std::array<int, 10> tops;
};
// RowFor maps a unit count onto one of these four rows.
constexpr GaugeRow kOneUnit{1, 436, {466}};
constexpr GaugeRow kFourUnits{4, 376, {408, 427, 446, 466}};
constexpr GaugeRow kEightUnits{8, 300, {331, 350, 369, 389, 408, 427, 446, 466}};
constexpr GaugeRow kTenUnits{10, 262, {292, 312, 331, 350, 369, 389, 408, 427, 446, 466}};

QCheckBox* CheckBox(const QString& name, const QString& text, const QString& hint, bool checked,
                    QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setToolTip(hint);
  box->setChecked(checked);
  return box;
}

QLabel* Label(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// A maxLength of 0, the default, makes the width depend on the number of digits in maximum.
NumberBox* Number(const QString& name, qint64 value, qint64 minimum, qint64 maximum, qint64 step,
                  QWidget* parent, int maxLength = 0) {
  auto* box = new NumberBox(parent);
  box->setObjectName(name);
  box->setRange(minimum, maximum);
  box->setSingleStep(step);
  box->setMaxLength(maxLength);
  box->setValue(value);
  // Room for the longest number it takes, plus the arrows.
  const int digits = maxLength > 0 ? maxLength : static_cast<int>(QString::number(maximum).size());
  // The width is digits + 1 zeros in the current font plus 24 for the arrows. For example,
  // SpinEditNum (maxLength 8) is nine zeros wide plus 24, and SpinEditRTM (maximum 2000) counts
  // four digits, so it is five zeros wide plus 24.
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(digits + 1, QChar('0'))) + 24);
  return box;
}

// An edit for at most `length` typed characters, wide enough to show `shown` of them: the longest
// text the program writes into it, which may be longer.
TypedLineEdit* Edit(const QString& name, const QString& text, int length, QWidget* parent,
                    int shown = 0) {
  auto* edit = new TypedLineEdit(parent);
  edit->setObjectName(name);
  edit->setTypedLimit(length);
  edit->setText(text);
  // GainEdit takes 4 typed characters but is wide enough for 5, so a decimal increment up to 65535
  // fits. SNEdit1 both takes and shows 10, the length of "0x00000000".
  const int width = std::max(length, shown);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(width, QChar('0'))) + 12);
  return edit;
}

// An empty key sequence leaves the item without a shortcut.
QAction* MenuItem(QMenu* menu, const QString& name, const QString& text,
                  const QKeySequence& shortcut = {}) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setShortcut(shortcut);
  return action;
}

// Page contents sit close to their frame: the left side must fit 487 units in height.
void Tighten(QLayout* layout) {
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(4);
}

}  // namespace

MainForm::MainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TGenMFrmARM"));
  setWindowTitle(QStringLiteral("TarvekIFN - Infineon MCU Programmer"));
  // There is no maximise button; together with setFixedSize below, the window has a single size.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The Chinese texts are drawn with a CJK font; widths below are measured with it.
  setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));

  BuildMenus();
  BuildToolBar();

  ViewPageCtrl = new QTabWidget(this);
  ViewPageCtrl->setObjectName(QStringLiteral("ViewPageCtrl"));
  ViewPageCtrl->setDocumentMode(false);
  // ViewPageCtrl must exist before this call, because it adds the Chip Setting tab. That tab is
  // added before the two flash tabs, so it has index 0.
  BuildChipSettingPage();

  TabSheetFlash = new QWidget;
  TabSheetFlash->setObjectName(QStringLiteral("TabSheetFlash"));
  HexViewer = new QTableView(TabSheetFlash);
  HexViewer->setObjectName(QStringLiteral("HexViewer"));
  auto* flashLayout = new QVBoxLayout(TabSheetFlash);
  flashLayout->setContentsMargins(0, 0, 0, 0);
  flashLayout->addWidget(HexViewer);
  ViewPageCtrl->addTab(TabSheetFlash, QStringLiteral("Main Flash"));

  TabSheetEEP = new QWidget;
  TabSheetEEP->setObjectName(QStringLiteral("TabSheetEEP"));
  EEPDataView = new QTableView(TabSheetEEP);
  EEPDataView->setObjectName(QStringLiteral("EEPDataView"));
  // The action is parented to the view and, with ActionsContextMenu, is the only entry in the
  // view's right-click menu.
  EEPDataViewLoadFile = new QAction(QStringLiteral("Load File"), EEPDataView);
  EEPDataViewLoadFile->setObjectName(QStringLiteral("EEPDataViewLoadFile"));
  EEPDataView->addAction(EEPDataViewLoadFile);
  EEPDataView->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* eepLayout = new QVBoxLayout(TabSheetEEP);
  eepLayout->setContentsMargins(0, 0, 0, 0);
  eepLayout->addWidget(EEPDataView);
  ViewPageCtrl->addTab(TabSheetEEP, QStringLiteral("Data Flash"));

  // Navy for the main flash, green for the data flash.
  QPalette flashColours = HexViewer->palette();
  flashColours.setColor(QPalette::Text, QColor(0, 0, 128));
  HexViewer->setPalette(flashColours);
  QPalette eepColours = EEPDataView->palette();
  eepColours.setColor(QPalette::Text, QColor(0, 128, 0));
  EEPDataView->setPalette(eepColours);

  setCentralWidget(ViewPageCtrl);
  BuildStatusBar();

  // Index 0 is the Chip Setting tab.
  ViewPageCtrl->setCurrentIndex(0);
  // The Data Flash tab, its two check boxes and its four menu items all start hidden.
  ShowEepControls(false);
  // As created, all ten bars stand in their places; the start-up arrangement for the configured
  // units hides what it does not need (and with two to four units leaves the others as created).
  ArrangeGauges(10);

  // The client area below the menu bar is 917 x 587; nothing can be resized or maximised.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // width() and height() are already the fixed size here, so the window's centre lands on the
  // centre of the screen's available area. Without a screen, Qt's default position stays.
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
}

// Items appear in each menu in the order of these calls. Start Off-line Progrm sits on the menu
// bar itself between Read and Help.
void MainForm::BuildMenus() {
  MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
  MenuFile->setObjectName(QStringLiteral("MenuFile"));
  MenuLoadObjectFile = MenuItem(MenuFile, QStringLiteral("MenuLoadObjectFile"),
                                QStringLiteral("&Load Object File"), QKeySequence(Qt::Key_F3));
  LoadEepDataFile1 =
      MenuItem(MenuFile, QStringLiteral("LoadEepDataFile1"), QStringLiteral("Load EEP Data File"));
  MenuFile->addSeparator();
  MenuSaveMemoryToFile = MenuItem(MenuFile, QStringLiteral("MenuSaveMemoryToFile"),
                                  QStringLiteral("&Save Memory to File"), QKeySequence(Qt::Key_F2));
  SaveEepDatatoFile1 = MenuItem(MenuFile, QStringLiteral("SaveEepDatatoFile1"),
                                QStringLiteral("Save EEP Data to File"));
  MenuFile->addSeparator();
  MenuSaveToProjectFile =
      MenuItem(MenuFile, QStringLiteral("MenuSaveToProjectFile"),
               QStringLiteral("Save to Project File"), QKeySequence(Qt::CTRL | Qt::Key_F2));
  MenuLoadFromProjectFile =
      MenuItem(MenuFile, QStringLiteral("MenuLoadFromProjectFile"),
               QStringLiteral("Load From Project File"), QKeySequence(Qt::CTRL | Qt::Key_F3));
  MenuFile->addSeparator();
  MenuShowChipOptionData = MenuItem(MenuFile, QStringLiteral("MenuShowChipOptionData"),
                                    QStringLiteral("Show Chip Option Data"));
  MenuConfigLogFile =
      MenuItem(MenuFile, QStringLiteral("MenuConfigLogFile"), QStringLiteral("Config Log File"));
  MenuFile->addSeparator();
  MenuExit = MenuItem(MenuFile, QStringLiteral("MenuExit"), QStringLiteral("E&xit"),
                      QKeySequence(Qt::CTRL | Qt::Key_X));

  MenuCommand = menuBar()->addMenu(QStringLiteral("&Command"));
  MenuCommand->setObjectName(QStringLiteral("MenuCommand"));
  MenuDownload = MenuItem(MenuCommand, QStringLiteral("MenuDownload"), QStringLiteral("&Download"),
                          QKeySequence(Qt::Key_F4));
  MenuCommand->addSeparator();
  MenuAutoProgram = MenuItem(MenuCommand, QStringLiteral("MenuAutoProgram"),
                             QStringLiteral("&Auto Program"), QKeySequence(Qt::Key_F5));
  MenuCommand->addSeparator();
  MenuBlankCheck = MenuItem(MenuCommand, QStringLiteral("MenuBlankCheck"),
                            QStringLiteral("&Blank Check"), QKeySequence(Qt::Key_F7));
  MenuEraseChip = MenuItem(MenuCommand, QStringLiteral("MenuEraseChip"),
                           QStringLiteral("&Erase Chip"), QKeySequence(Qt::Key_F8));
  MenuProgramming = MenuItem(MenuCommand, QStringLiteral("MenuProgramming"),
                             QStringLiteral("&Programming"), QKeySequence(Qt::Key_F9));
  MenuVerification = MenuItem(MenuCommand, QStringLiteral("MenuVerification"),
                              QStringLiteral("&Verification"), QKeySequence(Qt::Key_F10));
  MenuVerifyByChecksum = MenuItem(MenuCommand, QStringLiteral("MenuVerifyByChecksum"),
                                  QStringLiteral("Verify by chip checksum"));
  // The check state is kept in the action; nothing here connects it.
  MenuVerifyByChecksum->setCheckable(true);
  MenuCommand->addSeparator();
  MenuWriteOptionByte = MenuItem(MenuCommand, QStringLiteral("MenuWriteOptionByte"),
                                 QStringLiteral("Write &Option Byte"), QKeySequence(Qt::Key_F11));
  // Removed from the menu; KeepShortcutWhileHidden keeps F11 working.
  MenuWriteOptionByte->setVisible(false);
  WriteEepDataMemory1 = MenuItem(MenuCommand, QStringLiteral("WriteEepDataMemory1"),
                                 QStringLiteral("Write EEP Memory"));
  MenuCommand->addSeparator();
  MenuDoFirmwareUpgrade = MenuItem(MenuCommand, QStringLiteral("MenuDoFirmwareUpgrade"),
                                   QStringLiteral("Do Firmware Upgrade"));

  MenuRead = menuBar()->addMenu(QStringLiteral("Read"));
  MenuRead->setObjectName(QStringLiteral("MenuRead"));
  MenuReadMainMemory = MenuItem(MenuRead, QStringLiteral("MenuReadMainMemory"),
                                QStringLiteral("Read Main Memory"), QKeySequence(Qt::Key_F12));
  ReadEEPMemory1 =
      MenuItem(MenuRead, QStringLiteral("ReadEEPMemory1"), QStringLiteral("Read EEP Data Memory"));
  MenuReadChipOptionSetting =
      MenuItem(MenuRead, QStringLiteral("MenuReadChipOptionSetting"),
               QStringLiteral("Read Chip Option Setting"), QKeySequence(Qt::CTRL | Qt::Key_O));
  // Likewise removed from the menu; Ctrl+O still reaches it through its own QShortcut.
  MenuReadChipOptionSetting->setVisible(false);
  MenuReadChipCheckSum = MenuItem(MenuRead, QStringLiteral("MenuReadChipCheckSum"),
                                  QStringLiteral("Read Chip CheckSum"));
  MenuReadChipInformation =
      MenuItem(MenuRead, QStringLiteral("MenuReadChipInformation"),
               QStringLiteral("&Read Chip Information"), QKeySequence(Qt::CTRL | Qt::Key_I));
  MenuReadSpecificAddress = MenuItem(MenuRead, QStringLiteral("MenuReadSpecificAddress"),
                                     QStringLiteral("Read Specific Address"));

  // This is a plain action on the bar, not a menu, so clicking the entry triggers it directly.
  StartOfflineProgrm1 = menuBar()->addAction(QStringLiteral("Start Off-line Progrm"));
  StartOfflineProgrm1->setObjectName(QStringLiteral("StartOfflineProgrm1"));

  MenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
  MenuAbout = MenuItem(MenuHelp, QStringLiteral("MenuAbout"), QStringLiteral("About"),
                       QKeySequence(Qt::Key_F1));

  // Qt switches off the shortcut of an item that is not shown; these two are never shown and
  // are reached only by their keys.
  KeepShortcutWhileHidden(MenuWriteOptionByte);
  KeepShortcutWhileHidden(MenuReadChipOptionSetting);
}

// The action's key is copied now, so this must follow setShortcut, and a later change of the
// action's key is not followed. The new shortcut triggers the action, so whatever is connected to
// the action's triggered signal runs. It is enabled only while the action is hidden, so the key
// never has two active shortcuts at once; follow runs once now and again on every changed signal,
// which QAction emits when its visibility changes. The shortcut's name is the action's plus "Key",
// for example "MenuWriteOptionByteKey".
void MainForm::KeepShortcutWhileHidden(QAction* action) {
  auto* shortcut = new QShortcut(action->shortcut(), this);
  shortcut->setObjectName(action->objectName() + QStringLiteral("Key"));
  shortcut->setContext(Qt::WindowShortcut);
  const auto follow = [shortcut, action] { shortcut->setEnabled(!action->isVisible()); };
  follow();
  connect(action, &QAction::changed, shortcut, follow);
  connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
}

// The tool bar stays at the top: it cannot be moved or floated, and createPopupMenu offers no menu
// to hide it.
void MainForm::BuildToolBar() {
  PanelBtns = new QToolBar(this);
  PanelBtns->setObjectName(QStringLiteral("PanelBtns"));
  PanelBtns->setMovable(false);
  PanelBtns->setFloatable(false);
  PanelBtns->setIconSize(QSize(24, 24));
  PanelBtns->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, PanelBtns);

  // Each call adds one button at the end of the bar, so the bar shows the buttons in call order.
  // Icons are the current style's standard pixmaps.
  const auto button = [this](const QString& name, const QString& text, const QString& hint,
                             QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(PanelBtns);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(58);
    // As in any desktop tool bar: a button that held the focus would also take the Auto Program
    // key.
    b->setFocusPolicy(Qt::NoFocus);
    PanelBtns->addWidget(b);
    return b;
  };
  SpdBtnExit = button(QStringLiteral("SpdBtnExit"), QStringLiteral("退出"),
                      QStringLiteral("Exit Application"), QStyle::SP_DialogCloseButton);
  SpdBtnOpen =
      button(QStringLiteral("SpdBtnOpen"), QStringLiteral("加载数据"),
             QStringLiteral("Clear buffer and Load Object File"), QStyle::SP_DialogOpenButton);
  SpdBtnLoadMore = button(QStringLiteral("SpdBtnLoadMore"), QStringLiteral("加载更多数据"),
                          QStringLiteral("Just load object file(no buffer Clear )"),
                          QStyle::SP_FileDialogNewFolder);
  SpdBtnLdPrj = button(QStringLiteral("SpdBtnLdPrj"), QStringLiteral("打开工程"),
                       QStringLiteral("Open Project File"), QStyle::SP_DirOpenIcon);
  SpdBtnDownLoad = button(QStringLiteral("SpdBtnDownLoad"), QStringLiteral("下载"),
                          QStringLiteral("Download to programmer for Off-Line Programming"),
                          QStyle::SP_ArrowDown);
  AutoSpdBtn = button(QStringLiteral("AutoSpdBtn"), QStringLiteral("自动"),
                      QStringLiteral("Auto-Prog: Blank-Erase-Prog-Verify and Write Option Bytes"),
                      QStyle::SP_MediaPlay);
  SpdBtnBlankChk = button(QStringLiteral("SpdBtnBlankChk"), QStringLiteral("查空"),
                          QStringLiteral("Do Chip Blank Check"), QStyle::SP_FileDialogContentsView);
  SpdBtnErase = button(QStringLiteral("SpdBtnErase"), QStringLiteral("擦除"),
                       QStringLiteral("DO Chip Erase"), QStyle::SP_TrashIcon);
  SpdBtnProg = button(QStringLiteral("SpdBtnProg"), QStringLiteral("编程"),
                      QStringLiteral("Do Chip Programming"), QStyle::SP_ArrowRight);
  SpdBtnVerify = button(QStringLiteral("SpdBtnVerify"), QStringLiteral("校验"),
                        QStringLiteral("Do Chip Verification"), QStyle::SP_DialogApplyButton);
  SpdBtnWrtOPB = button(QStringLiteral("SpdBtnWrtOPB"), QStringLiteral("写BMI设置"),
                        QStringLiteral("Write BMI Data"), QStyle::SP_DialogSaveButton);
}

// The three groups are created without a parent and are reparented to the left column when added
// to its layout. The stretch after them keeps the groups at the top.
void MainForm::BuildChipSettingPage() {
  ChipSett = new QWidget;
  ChipSett->setObjectName(QStringLiteral("ChipSett"));

  auto* left = new QWidget(ChipSett);
  left->setObjectName(QStringLiteral("LeftSide"));
  left->setFixedWidth(kLeftWidth);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(4);
  GroupBoxChip = BuildChipGroup();
  GroupBoxCfg = BuildConfigGroup();
  GroupBoxCom = BuildComGroup();
  leftLayout->addWidget(GroupBoxChip);
  leftLayout->addWidget(GroupBoxCfg);
  leftLayout->addWidget(GroupBoxCom);
  leftLayout->addStretch(1);

  // RightSide is created as a child of ChipSett and is needed by the page layout just below, so
  // this call sits between the two.
  BuildRightSide();

  auto* page = new QHBoxLayout(ChipSett);
  page->setContentsMargins(4, 0, 4, 0);
  page->setSpacing(6);
  page->addWidget(left, 0, Qt::AlignTop);
  page->addWidget(RightSide, 1, Qt::AlignTop);

  ViewPageCtrl->addTab(ChipSett, QStringLiteral("Chip Setting"));
}

// The grid holds the name edit with its chooser button in row 0, the chip information in row 1,
// the two radio groups side by side in row 2 and the option check boxes in row 3; column 1 takes
// the spare width.
QGroupBox* MainForm::BuildChipGroup() {
  auto* group = new QGroupBox(QStringLiteral("芯片设置"));
  group->setObjectName(QStringLiteral("GroupBoxChip"));
  auto* grid = new QGridLayout(group);
  Tighten(grid);

  LabelMcu = Label(QStringLiteral("LabelMcu"), QStringLiteral("MCU 型号："), group);
  // Read-only: the chip is chosen in its dialog, and a chip name may be longer than 16
  // characters, so no length limit that would cut it.
  MCUNameEdit = new QLineEdit(QStringLiteral("请选择目标MCU的型号..."), group);
  MCUNameEdit->setObjectName(QStringLiteral("MCUNameEdit"));
  MCUNameEdit->setReadOnly(true);
  DevButton = new QToolButton(group);
  DevButton->setObjectName(QStringLiteral("DevButton"));
  DevButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  DevButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  LabelCpInf = Label(QStringLiteral("LabelCpInf"), QStringLiteral("芯片信息："), group);
  DpCpInfX = Label(QStringLiteral("DpCpInfX"), QStringLiteral("xxxxKB"), group);

  RadioGpVolt = new RadioGroupBox(QStringLiteral("接口电平"), group);
  RadioGpVolt->setObjectName(QStringLiteral("RadioGpVolt"));
  RadioGpVolt->setToolTip(QStringLiteral("Select VOUT Voltage level"));
  RadioGpVolt->SetItems({QStringLiteral("3.3V"), QStringLiteral("5.0V")}, 2);
  // The voltage starts at 5.0V (index 1) and the speed at Fast SWCLK (index 0).
  RadioGpVolt->SetItemIndex(1);
  RadioGrpSpdF = new RadioGroupBox(QStringLiteral("编程速度"), group);
  RadioGrpSpdF->setObjectName(QStringLiteral("RadioGrpSpdF"));
  RadioGrpSpdF->setToolTip(QStringLiteral("Select SWCLK Speed(low or fast)"));
  RadioGrpSpdF->SetItems({QStringLiteral("Fast SWCLK"), QStringLiteral("Slow SWCLK")}, 2);
  RadioGrpSpdF->SetItemIndex(0);

  ChkBoxErsEEP =
      CheckBox(QStringLiteral("ChkBoxErsEEP"), QStringLiteral("擦除数据Flash"),
               QStringLiteral("Check to Enable Erase Data/EEP Memory if has when erase chip."),
               false, group);
  ChkBoxPrgEEP =
      CheckBox(QStringLiteral("ChkBoxPrgEEP"), QStringLiteral("编程数据Flash"),
               QStringLiteral("Check to Program Erase Data/EEP Memory if has."), false, group);
  CheckBoxOpt = CheckBox(QStringLiteral("CheckBoxOpt"), QStringLiteral("编程BMI设置"),
                         QStringLiteral("Check to Program BMI  data if has."), false, group);
  BtnOptionCfg = new QPushButton(QStringLiteral("Set BMI"), group);
  BtnOptionCfg->setObjectName(QStringLiteral("BtnOptionCfg"));
  // The data-flash boxes come and go with the chip; their room stays so nothing else moves.
  for (QWidget* w : {static_cast<QWidget*>(ChkBoxErsEEP), static_cast<QWidget*>(ChkBoxPrgEEP)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }
  // These two are hidden without keeping their room, so the options row closes up around them.
  CheckBoxOpt->hide();
  BtnOptionCfg->hide();

  auto* mcuRow = new QHBoxLayout;
  mcuRow->setSpacing(4);
  mcuRow->addWidget(MCUNameEdit, 1);
  mcuRow->addWidget(DevButton);
  auto* choices = new QHBoxLayout;
  choices->setSpacing(6);
  choices->addWidget(RadioGpVolt, 1);
  choices->addWidget(RadioGrpSpdF, 1);
  auto* options = new QHBoxLayout;
  options->setSpacing(12);
  options->addWidget(ChkBoxErsEEP);
  options->addWidget(ChkBoxPrgEEP);
  options->addWidget(CheckBoxOpt);
  options->addWidget(BtnOptionCfg);
  options->addStretch(1);

  grid->addWidget(LabelMcu, 0, 0);
  grid->addLayout(mcuRow, 0, 1);
  grid->addWidget(LabelCpInf, 1, 0);
  grid->addWidget(DpCpInfX, 1, 1);
  grid->addLayout(choices, 2, 0, 1, 2);
  grid->addLayout(options, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  return group;
}

// The group holds three tabs (count and chip detection, serial numbers, signal output); the first
// one is selected at the end.
QGroupBox* MainForm::BuildConfigGroup() {
  auto* group = new QGroupBox(QStringLiteral("烧写功能配置"));
  group->setObjectName(QStringLiteral("GroupBoxCfg"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(4, 2, 4, 4);
  PageControlSet = new QTabWidget(group);
  PageControlSet->setObjectName(QStringLiteral("PageControlSet"));
  groupLayout->addWidget(PageControlSet);

  // Count and chip detection.
  TabSheetCP = new QWidget;
  TabSheetCP->setObjectName(QStringLiteral("TabSheetCP"));
  LabelMaxNum = Label(QStringLiteral("LabelMaxNum"), QStringLiteral("最大烧写数量："), TabSheetCP);
  SpinEditNum = Number(QStringLiteral("SpinEditNum"), 0, 0, 999999999, 100, TabSheetCP, 8);
  // This box starts disabled to match CheckBoxCtrl's unchecked start; the toggled connection below
  // keeps the two together from then on.
  SpinEditNum->setEnabled(false);
  CheckBoxCtrl = CheckBox(QStringLiteral("CheckBoxCtrl"), QStringLiteral("限制烧写总数"),
                          QStringLiteral("Check to enable Number control"), false, TabSheetCP);
  ChkBoxBlkEr =
      CheckBox(QStringLiteral("ChkBoxBlkEr"), QStringLiteral("非空报错退出"),
               QStringLiteral("Check to report error if chip is not blank"), false, TabSheetCP);
  ChkBoxRunSHT = CheckBox(QStringLiteral("ChkBoxRunSHT"),
                          QStringLiteral("Run and then Shut(ms):  "), QString(), false, TabSheetCP);
  SpinEditRTM = Number(QStringLiteral("SpinEditRTM"), 500, 100, 2000, 10, TabSheetCP);
  ChkBoxAuto = CheckBox(
      QStringLiteral("ChkBoxAuto"), QStringLiteral("自动芯片检测"),
      QStringLiteral("Check to enable Chip detectiong and auto-Start off-Line programming"), true,
      TabSheetCP);
  LabelTimIn =
      Label(QStringLiteral("LabelTimIn"), QStringLiteral("芯片放入稳定时间(ms)： "), TabSheetCP);
  SpinEditIn = Number(QStringLiteral("SpinEditIn"), 510, 300, 1500, 30, TabSheetCP);
  LabelTimOut =
      Label(QStringLiteral("LabelTimOut"), QStringLiteral("芯片拿开稳定时间(ms)： "), TabSheetCP);
  SpinEditOut = Number(QStringLiteral("SpinEditOut"), 510, 300, 2000, 30, TabSheetCP);

  // One control per row in their order; the number boxes line up in the second column.
  auto* cp = new QGridLayout(TabSheetCP);
  Tighten(cp);
  cp->setHorizontalSpacing(8);
  cp->setVerticalSpacing(2);
  cp->addWidget(LabelMaxNum, 0, 0);
  cp->addWidget(SpinEditNum, 0, 1);
  cp->addWidget(CheckBoxCtrl, 0, 2);
  cp->addWidget(ChkBoxBlkEr, 1, 0);
  cp->addWidget(ChkBoxRunSHT, 2, 0);
  cp->addWidget(SpinEditRTM, 2, 1);
  cp->addWidget(ChkBoxAuto, 3, 0);
  cp->addWidget(LabelTimIn, 4, 0);
  cp->addWidget(SpinEditIn, 4, 1);
  cp->addWidget(LabelTimOut, 5, 0);
  cp->addWidget(SpinEditOut, 5, 1);
  // Column 3 and row 6 are empty and take the spare room, which holds the controls to the top
  // left.
  cp->setColumnStretch(3, 1);
  cp->setRowStretch(6, 1);
  PageControlSet->addTab(TabSheetCP, QStringLiteral("数量设置和芯片检测"));

  // A programmatic change (a loaded project) must enable the boxes just as a click does.
  connect(CheckBoxCtrl, &QCheckBox::toggled, SpinEditNum, &QWidget::setEnabled);
  // ChkBoxAuto starts checked, so SpinEditIn and SpinEditOut start enabled without a call here;
  // each later change of state in either direction reaches both.
  connect(ChkBoxAuto, &QCheckBox::toggled, SpinEditIn, &QWidget::setEnabled);
  connect(ChkBoxAuto, &QCheckBox::toggled, SpinEditOut, &QWidget::setEnabled);

  // Serial numbers.
  TabSheetSN = new QWidget;
  TabSheetSN->setObjectName(QStringLiteral("TabSheetSN"));
  LabelSNC = Label(QStringLiteral("LabelSNC"), QStringLiteral("序列号初值："), TabSheetSN);
  // SNEdit1 and AddrEdit take 10 characters: "0x" plus eight hex digits.
  SNEdit1 = Edit(QStringLiteral("SNEdit1"), QStringLiteral("0x00000000"), 10, TabSheetSN);
  LabelSnGain = Label(QStringLiteral("LabelSnGain"), QStringLiteral("序列号增量："), TabSheetSN);
  // A project's increment is shown in decimal, up to 65535.
  GainEdit = Edit(QStringLiteral("GainEdit"), QStringLiteral("0x01"), 4, TabSheetSN, 5);
  LabelSNAddr = Label(QStringLiteral("LabelSNAddr"), QStringLiteral("序列号地址："), TabSheetSN);
  AddrEdit = Edit(QStringLiteral("AddrEdit"), QStringLiteral("0x0000FFF0"), 10, TabSheetSN);
  SNOrderChk =
      CheckBox(QStringLiteral("SNOrderChk"), QStringLiteral("大端模式(Big Endian)"),
               QStringLiteral("Check to enable S/N Big Endian storage."), true, TabSheetSN);
  CheckBoxSN = CheckBox(QStringLiteral("CheckBoxSN"), QStringLiteral("添加序列号功能"),
                        QStringLiteral("Check to enable S/N function"), false, TabSheetSN);
  ChkBoxPCSN = CheckBox(QStringLiteral("ChkBoxPCSN"), QStringLiteral("允许联机序列号"),
                        QStringLiteral("check to enabled SN function when click \"AUTO\" button"),
                        false, TabSheetSN);
  ChkBoxSNDP = CheckBox(QStringLiteral("ChkBoxSNDP"), QStringLiteral("序列号十进制显示"), QString(),
                        false, TabSheetSN);
  ButtonCfgSN = new QPushButton(QStringLiteral("设置固定SN初始数据"), TabSheetSN);
  ButtonCfgSN->setObjectName(QStringLiteral("ButtonCfgSN"));
  LabelDEVA = Label(QStringLiteral("LabelDEVA"), QStringLiteral("Device Address: "), TabSheetSN);
  EditDevAdr = Edit(QStringLiteral("EditDevAdr"), QStringLiteral("0x00"), 4, TabSheetSN);
  // The device-address label and edit stay hidden, and as hidden widgets they take no room in row
  // 4.
  LabelDEVA->hide();
  EditDevAdr->hide();
  for (QWidget* w : {static_cast<QWidget*>(SNEdit1), static_cast<QWidget*>(GainEdit),
                     static_cast<QWidget*>(AddrEdit), static_cast<QWidget*>(SNOrderChk),
                     static_cast<QWidget*>(ChkBoxPCSN)}) {
    // These five start disabled to match CheckBoxSN's unchecked start, then follow its toggled
    // signal. ChkBoxSNDP and ButtonCfgSN are not tied to it.
    w->setEnabled(false);
    connect(CheckBoxSN, &QCheckBox::toggled, w, &QWidget::setEnabled);
  }

  auto* sn = new QGridLayout(TabSheetSN);
  Tighten(sn);
  sn->setHorizontalSpacing(8);
  sn->addWidget(LabelSNC, 0, 0);
  sn->addWidget(SNEdit1, 0, 1);
  sn->addWidget(LabelSnGain, 1, 0);
  sn->addWidget(GainEdit, 1, 1, Qt::AlignLeft);
  sn->addWidget(LabelSNAddr, 2, 0);
  sn->addWidget(AddrEdit, 2, 1);
  sn->addWidget(SNOrderChk, 3, 0, 1, 2);
  sn->addWidget(CheckBoxSN, 0, 3);
  sn->addWidget(ChkBoxPCSN, 1, 3);
  sn->addWidget(ChkBoxSNDP, 2, 3);
  sn->addWidget(ButtonCfgSN, 3, 3);
  sn->addWidget(LabelDEVA, 4, 0);
  sn->addWidget(EditDevAdr, 4, 1);
  // Column 2 is an empty gap, 16 wide, between the edits and the check-box column; column 4 and
  // row 5 take the spare room.
  sn->setColumnMinimumWidth(2, 16);
  sn->setColumnStretch(4, 1);
  sn->setRowStretch(5, 1);
  PageControlSet->addTab(TabSheetSN, QStringLiteral("序列号设置"));

  // Signal output control.
  TabSheetSG = new QWidget;
  TabSheetSG->setObjectName(QStringLiteral("TabSheetSG"));
  ChkBoxVDD = CheckBox(QStringLiteral("ChkBoxVDD"), QStringLiteral("编程完成后关闭电源输出"),
                       QStringLiteral("Check to shut VOUT after programming."), true, TabSheetSG);
  CheckBoxRun =
      CheckBox(QStringLiteral("CheckBoxRun"), QStringLiteral("编程完成后启动芯片"),
               QStringLiteral("Check to start chip after programming"), false, TabSheetSG);
  LabelPowUp =
      Label(QStringLiteral("LabelPowUp"), QStringLiteral("上电稳定时间(ms)：  "), TabSheetSG);
  SpinEditVddTim = Number(QStringLiteral("SpinEditVddTim"), 100, 10, 2000, 10, TabSheetSG);
  LabelPowDW =
      Label(QStringLiteral("LabelPowDW"), QStringLiteral("掉电稳定时间(ms)：   "), TabSheetSG);
  SpinEditPWDTim = Number(QStringLiteral("SpinEditPWDTim"), 100, 10, 2000, 10, TabSheetSG);
  RadioGrpRST = new RadioGroupBox(QStringLiteral("复位信号设置"), TabSheetSG);
  RadioGrpRST->setObjectName(QStringLiteral("RadioGrpRST"));
  RadioGrpRST->setToolTip(QStringLiteral("Set Reset SIgnal output after programmed"));
  RadioGrpRST->SetItems({QStringLiteral("输出常低电平"), QStringLiteral("关闭输出(高阻)"),
                         QStringLiteral("输出复位后关闭")});
  RadioGrpRST->SetItemIndex(0);

  auto* sg = new QGridLayout(TabSheetSG);
  Tighten(sg);
  sg->setHorizontalSpacing(8);
  sg->addWidget(ChkBoxVDD, 0, 0, 1, 2);
  sg->addWidget(CheckBoxRun, 1, 0, 1, 2);
  sg->addWidget(LabelPowUp, 2, 0);
  sg->addWidget(SpinEditVddTim, 2, 1);
  sg->addWidget(LabelPowDW, 3, 0);
  sg->addWidget(SpinEditPWDTim, 3, 1);
  // RadioGrpRST starts at index 0 and spans rows 0 to 3 beside the check boxes and time boxes.
  sg->addWidget(RadioGrpRST, 0, 2, 4, 1);
  sg->setColumnStretch(3, 1);
  sg->setRowStretch(4, 1);
  PageControlSet->addTab(TabSheetSG, QStringLiteral("信号输出控制"));

  PageControlSet->setCurrentIndex(0);
  return group;
}

QGroupBox* MainForm::BuildComGroup() {
  auto* group = new QGroupBox(QStringLiteral("通讯配置"));
  group->setObjectName(QStringLiteral("GroupBoxCom"));
  auto* row = new QHBoxLayout(group);
  Tighten(row);
  LabelSelDev = Label(QStringLiteral("LabelSelDev"), QStringLiteral("选择设备："), group);
  ComboBoxCOM = new QComboBox(group);
  ComboBoxCOM->setObjectName(QStringLiteral("ComboBoxCOM"));
  // Shown while no entry is chosen, as on an empty list.
  ComboBoxCOM->setPlaceholderText(QStringLiteral("请选择通讯口......"));
  // With no items and index -1, the placeholder is what the combo shows; nothing is added to the
  // list here.
  ComboBoxCOM->setCurrentIndex(-1);
  BitBtnFindDev = new QPushButton(QStringLiteral("查找并连接设备"), group);
  BitBtnFindDev->setObjectName(QStringLiteral("BitBtnFindDev"));
  BitBtnFindDev->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  row->addWidget(LabelSelDev);
  row->addWidget(ComboBoxCOM, 1);
  row->addWidget(BitBtnFindDev);
  return group;
}

void MainForm::BuildRightSide() {
  // RightSide has no layout: PlaceRightSide positions its children. The event filter installed
  // here re-runs that on every resize, because this side's width comes from the page layout.
  RightSide = new QWidget(ChipSett);
  RightSide->setObjectName(QStringLiteral("RightSide"));
  // The bars' tops are fixed numbers on the page, so this side is placed by hand.
  RightSide->setFixedHeight(kPageHeight);
  RightSide->installEventFilter(this);

  InfoPanel = new QLabel(QStringLiteral("Device = ??????"), RightSide);
  InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
  InfoPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  InfoPanel->setIndent(4);
  QFont bold = InfoPanel->font();
  bold.setBold(true);
  InfoPanel->setFont(bold);
  QPalette red = InfoPanel->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  InfoPanel->setPalette(red);

  InfoMemo = new InfoLogView(RightSide);
  InfoMemo->setObjectName(QStringLiteral("InfoMemo"));

  // All ten bars are created up front, named Gauge1 to Gauge10 and labelled C1 to C10. Gauges and
  // the Gauge1 to Gauge10 members point to the same objects.
  for (int i = 0; i < 10; ++i) {
    auto* gauge = new UnitGauge(RightSide);
    gauge->setObjectName(QStringLiteral("Gauge%1").arg(i + 1));
    gauge->SetLabel(QStringLiteral("C%1").arg(i + 1));
    Gauges[i] = gauge;
  }
  Gauge1 = Gauges[0];
  Gauge2 = Gauges[1];
  Gauge3 = Gauges[2];
  Gauge4 = Gauges[3];
  Gauge5 = Gauges[4];
  Gauge6 = Gauges[5];
  Gauge7 = Gauges[6];
  Gauge8 = Gauges[7];
  Gauge9 = Gauges[8];
  Gauge10 = Gauges[9];
}

void MainForm::BuildStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  // No size grip, since the window cannot be resized.
  StatusBar1->setSizeGripEnabled(false);
  const std::array<int, 3> widths{180, 180, 300};
  const std::array<QString, 3> texts{QStringLiteral("文件校验和："), QStringLiteral("芯片校验和："),
                                     QString()};
  // The three panels are named StatusPanel0 to StatusPanel2 and are 180, 180 and 300 wide; the
  // third starts blank. They are added with addWidget, so a temporary message shown on the bar
  // covers them while it lasts.
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(texts[i], StatusBar1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFixedWidth(widths[i]);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    StatusBar1->addWidget(panel);
    StatusPanels[i] = panel;
  }
}

namespace {

// A count of 0 or 1 gives one bar, 2 to 4 give four, 5 to 8 give eight, and 9 or more give ten.
// For example, 6 units use the eight-bar row, which leaves two bars spare.
const GaugeRow& RowFor(int unitCount) {
  return unitCount <= 1   ? kOneUnit
         : unitCount <= 4 ? kFourUnits
         : unitCount <= 8 ? kEightUnits
                          : kTenUnits;
}

}  // namespace

void MainForm::ArrangeGauges(int unitCount) {
  // The clamped count is kept for later placements: 12 is kept as 10, and 0 or a negative count
  // arranges one bar.
  arrangedUnits_ = std::clamp(unitCount, 0, 10);
  const GaugeRow& row = RowFor(arrangedUnits_);
  for (int i = 0; i < 10; ++i) {
    // For 3 units the four-bar row applies: bar 0 is shown, bars 1 to 3 keep their state, and bars
    // 4 to 9 are hidden. For 6 units, bars 0 to 7 are shown and bars 8 and 9 are hidden.
    if (i >= row.shown) {
      Gauges[i]->hide();
    } else if (i == 0 || row.shown != 4) {
      Gauges[i]->show();
    }
    // With two to four units the second to fourth bars keep whatever visibility they had.
  }
  PlaceRightSide();
}

void MainForm::PlaceRightSide() {
  const GaugeRow& row = RowFor(arrangedUnits_);
  // Every child takes the full width of RightSide. The info panel starts at y 2 and ends 4 above
  // kLogTop, where the log begins.
  const int width = RightSide->width();
  InfoPanel->setGeometry(0, 2, width, kLogTop - 6);
  InfoMemo->setGeometry(0, kLogTop, width, row.logHeight);
  // Only the first shown bars are moved, so in the four-bar row the hidden ones among bars 1 to 3
  // still get their places.
  for (int i = 0; i < row.shown; ++i) {
    Gauges[i]->setGeometry(0, row.tops[i], width, kGaugeHeight);
  }
}

// The data-flash check boxes keep their room when hidden (see BuildChipGroup). The tab is looked
// up with indexOf on each call, so tab order does not matter.
void MainForm::ShowEepControls(bool show) {
  ChkBoxErsEEP->setVisible(show);
  ChkBoxPrgEEP->setVisible(show);
  LoadEepDataFile1->setVisible(show);
  SaveEepDatatoFile1->setVisible(show);
  WriteEepDataMemory1->setVisible(show);
  ReadEEPMemory1->setVisible(show);
  ViewPageCtrl->setTabVisible(ViewPageCtrl->indexOf(TabSheetEEP), show);
}

// Shows only the tab; the check boxes and menu items keep whatever state they had.
void MainForm::ShowDataFlashTab() {
  ViewPageCtrl->setTabVisible(ViewPageCtrl->indexOf(TabSheetEEP), true);
}

// Returning null means a right-click on the tool bar opens no menu.
QMenu* MainForm::createPopupMenu() {
  // The tool bar is fixed; no menu to hide it.
  return nullptr;
}

void MainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // pageFitted_ makes the fit run on the first show only; later shows leave the tool bar height as
  // set.
  if (!pageFitted_) FitPageHeight();
}

void MainForm::FitPageHeight() {
  // The tool bar takes what the tab bar and the status bar leave above a page of 487; their
  // heights depend on the font and style, known only once the window is laid out.
  const int excess = ChipSett->height() - kPageHeight;
  // A change that would leave the tool bar at zero height or less is skipped. In every case
  // pageFitted_ is set, so the fit is attempted only once.
  if (excess == 0 || PanelBtns->height() + excess <= 0) {
    pageFitted_ = true;
    return;
  }
  PanelBtns->setFixedHeight(PanelBtns->height() + excess);
  // Applies the new tool bar height to the layout at once, rather than on a later event.
  if (layout() != nullptr) layout()->activate();
  pageFitted_ = true;
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  // Only RightSide's resizes are acted on. The event still goes to the base class, and this filter
  // never consumes it.
  if (watched == RightSide && event->type() == QEvent::Resize) PlaceRightSide();
  return QMainWindow::eventFilter(watched, event);
}
