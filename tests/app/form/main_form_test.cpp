/*
 * Qt Test checks of the main programmer window's state at start-up: object names, titles, texts,
 * tooltips, defaults, ranges, enabled and hidden flags, tab and menu order, and geometry, plus the
 * about dialog. init builds a fresh MainForm before every test function and cleanup destroys it,
 * so no test sees changes made by another. Controls are reached either through the form's public
 * members or by object name through Find, which searches the whole child tree. Data-driven cases
 * pair a _data method that fills a table with a method that reads the columns back with QFETCH.
 * Tests that read positions, visibility or key handling call ShowAndActivate first, since widget
 * geometry and isVisible are settled only once the window is shown.
 */
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "app/form/about_form.h"
#include "app/form/main_form.h"

// The main window's face as the operator finds it at start-up, and its few visual rules.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and gives it a newly built form.
  void init();
  void cleanup();

  void windowFrame();
  void pageIsTheHeightTheBarsAreLaidOutIn();
  void toolBarButtonsInOrder();
  void numberBoxDefaultsAndRanges_data();
  void numberBoxDefaultsAndRanges();
  void checkBoxDefaults_data();
  void checkBoxDefaults();
  void controlTexts_data();
  void controlTexts();
  void choiceGroups_data();
  void choiceGroups();
  void editsOfTheSerialNumberPage_data();
  void editsOfTheSerialNumberPage();
  void pagesAndTabs();
  void statusBarFields();
  void menuBarInOrder();
  void menus_data();
  void menus();
  void hiddenMenuItemsStillAnswerTheirKeys_data();
  void hiddenMenuItemsStillAnswerTheirKeys();
  void arrangeGauges_data();
  void arrangeGauges();
  void gaugesStartEmptyAndDisabled();
  void countLimitEnablesMaximumCount();
  void chipDetectionEnablesSettleTimes();
  void serialNumberSwitchEnablesItsControls();
  void dataFlashControls_data();
  void dataFlashControls();
  void dataFlashTabAlone();
  void aboutBox();

 private:
  // Looks a control up by object name anywhere below the form; on a miss it logs the name and
  // returns nullptr, which callers then reject with QVERIFY so the failure names the missing
  // control.
  template <typename T>
  T* Find(const QString& name) {
    T* found = form_->findChild<T*>(name);
    if (found == nullptr) qWarning("no control %s", qPrintable(name));
    return found;
  }
  // Shows the form and waits until it is the active window; key clicks need focus and sizes need a
  // finished layout.
  void ShowAndActivate();

  // The only owner of the form under test; reset in cleanup so each test's widgets are destroyed
  // before the next init.
  std::unique_ptr<MainForm> form_;
};

void MainFormTest::init() {
  form_ = std::make_unique<MainForm>();
}

// Destroys the form after each test function, whatever the outcome.
void MainFormTest::cleanup() {
  form_.reset();
}

void MainFormTest::ShowAndActivate() {
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void MainFormTest::windowFrame() {
  QCOMPARE(form_->objectName(), QStringLiteral("TGenMFrmARM"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("TarvekIFN - Infineon MCU Programmer"));
  // The maximize button is absent while minimize is offered, which suits a window whose size
  // cannot change.
  QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  ShowAndActivate();
  // The client area below the menu bar is fixed at 917 x 587.
  QCOMPARE(form_->width(), 917);
  // The menu bar height is subtracted so the check covers the client area alone.
  QCOMPARE(form_->height() - form_->menuBar()->height(), 587);
  // Equal minimum and maximum sizes mean the window cannot be resized.
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
}

void MainFormTest::pageIsTheHeightTheBarsAreLaidOutIn() {
  ShowAndActivate();
  // The settings page is exactly kPageHeight tall, the height the gauge positions are computed in.
  QCOMPARE(form_->ChipSett->height(), MainForm::kPageHeight);
  // The right-hand column starts flush with the top of the page.
  QCOMPARE(form_->RightSide->mapTo(form_->ChipSett, QPoint(0, 0)).y(), 0);
  // The left groups fit the page: the communication group ends inside it.
  const QRect com(form_->GroupBoxCom->mapTo(form_->ChipSett, QPoint(0, 0)),
                  form_->GroupBoxCom->size());
  // QRect::bottom() is top + height - 1, so the strict comparison means the group's last pixel row
  // lies on the page.
  QVERIFY(com.bottom() < MainForm::kPageHeight);
}

void MainFormTest::toolBarButtonsInOrder() {
  // The pattern takes only buttons whose names start with SpdBtn or AutoSpd, and only direct
  // children of the panel, so any tool button nested deeper is not counted.
  const QList<QToolButton*> buttons = form_->PanelBtns->findChildren<QToolButton*>(
      QRegularExpression(QStringLiteral("^(SpdBtn|AutoSpd)")), Qt::FindDirectChildrenOnly);
  const QList<std::array<QString, 3>> expected{
      {"SpdBtnExit", "退出", "Exit Application"},
      {"SpdBtnOpen", "加载数据", "Clear buffer and Load Object File"},
      {"SpdBtnLoadMore", "加载更多数据", "Just load object file(no buffer Clear )"},
      {"SpdBtnLdPrj", "打开工程", "Open Project File"},
      {"SpdBtnDownLoad", "下载", "Download to programmer for Off-Line Programming"},
      {"AutoSpdBtn", "自动", "Auto-Prog: Blank-Erase-Prog-Verify and Write Option Bytes"},
      {"SpdBtnBlankChk", "查空", "Do Chip Blank Check"},
      {"SpdBtnErase", "擦除", "DO Chip Erase"},
      {"SpdBtnProg", "编程", "Do Chip Programming"},
      {"SpdBtnVerify", "校验", "Do Chip Verification"},
      {"SpdBtnWrtOPB", "写BMI设置", "Write BMI Data"},
  };
  // Checks the count before indexing so a missing button cannot send the loop out of range.
  QCOMPARE(buttons.size(), expected.size());
  // Left to right: order by their place in the bar.
  QList<QToolButton*> sorted = buttons;
  // Showing lays the bar out; before that the x positions used for sorting are not final.
  form_->show();
  std::sort(sorted.begin(), sorted.end(),
            [](const QToolButton* a, const QToolButton* b) { return a->x() < b->x(); });
  for (int i = 0; i < expected.size(); ++i) {
    QCOMPARE(sorted[i]->objectName(), expected[i][0]);
    QCOMPARE(sorted[i]->text(), expected[i][1]);
    QCOMPARE(sorted[i]->toolTip(), expected[i][2]);
  }
  // The auto-program button must be the sixth from the left, the slot given to AutoSpdBtn in the
  // table above.
  QCOMPARE(form_->AutoSpdBtn, sorted[5]);
}

void MainFormTest::numberBoxDefaultsAndRanges_data() {
  QTest::addColumn<QString>("name");
  // Columns are qint64 and the rows use ll literals because QFETCH requires each stored value to
  // have exactly the column's type.
  QTest::addColumn<qint64>("value");
  QTest::addColumn<qint64>("minimum");
  QTest::addColumn<qint64>("maximum");
  QTest::addColumn<qint64>("step");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<bool>("enabled");
  // The count limit box is the only one that starts disabled; CheckBoxCtrl enables it, as
  // countLimitEnablesMaximumCount shows.
  QTest::newRow("SpinEditNum") << "SpinEditNum" << 0ll << 0ll << 999999999ll << 100ll << 8 << false;
  QTest::newRow("SpinEditRTM") << "SpinEditRTM" << 500ll << 100ll << 2000ll << 10ll << 0 << true;
  QTest::newRow("SpinEditIn") << "SpinEditIn" << 510ll << 300ll << 1500ll << 30ll << 0 << true;
  QTest::newRow("SpinEditOut") << "SpinEditOut" << 510ll << 300ll << 2000ll << 30ll << 0 << true;
  QTest::newRow("SpinEditVddTim") << "SpinEditVddTim" << 100ll << 10ll << 2000ll << 10ll << 0
                                  << true;
  QTest::newRow("SpinEditPWDTim") << "SpinEditPWDTim" << 100ll << 10ll << 2000ll << 10ll << 0
                                  << true;
}

void MainFormTest::numberBoxDefaultsAndRanges() {
  QFETCH(QString, name);
  QFETCH(qint64, value);
  QFETCH(qint64, minimum);
  QFETCH(qint64, maximum);
  QFETCH(qint64, step);
  QFETCH(int, maxLength);
  QFETCH(bool, enabled);
  auto* box = Find<NumberBox>(name);
  QVERIFY(box != nullptr);
  QCOMPARE(box->value(), value);
  // The text must be the plain decimal form of the value, with no prefix or suffix.
  QCOMPARE(box->text(), QString::number(value));
  QCOMPARE(box->minimum(), minimum);
  QCOMPARE(box->maximum(), maximum);
  QCOMPARE(box->singleStep(), step);
  QCOMPARE(box->maxLength(), maxLength);
  QCOMPARE(box->isEnabled(), enabled);
}

void MainFormTest::checkBoxDefaults_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<bool>("checked");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("hidden");
  // The helper uses the object name both as the row tag and as the lookup key.
  const auto row = [](const char* name, const char* text, const char* hint, bool checked,
                      bool enabled, bool hidden) {
    QTest::newRow(name) << QString(name) << QString(text) << QString(hint) << checked << enabled
                        << hidden;
  };
  // The two data-flash boxes and the BMI box start hidden; ShowEepControls is what brings the
  // data-flash ones back.
  row("ChkBoxErsEEP", "擦除数据Flash",
      "Check to Enable Erase Data/EEP Memory if has when erase chip.", false, true, true);
  row("ChkBoxPrgEEP", "编程数据Flash", "Check to Program Erase Data/EEP Memory if has.", false,
      true, true);
  row("CheckBoxOpt", "编程BMI设置", "Check to Program BMI  data if has.", false, true, true);
  row("CheckBoxCtrl", "限制烧写总数", "Check to enable Number control", false, true, false);
  row("ChkBoxBlkEr", "非空报错退出", "Check to report error if chip is not blank", false, true,
      false);
  row("ChkBoxRunSHT", "Run and then Shut(ms):  ", "", false, true, false);
  row("ChkBoxAuto", "自动芯片检测",
      "Check to enable Chip detectiong and auto-Start off-Line programming", true, true, false);
  // The byte-order box starts checked but disabled, waiting for CheckBoxSN.
  row("SNOrderChk", "大端模式(Big Endian)", "Check to enable S/N Big Endian storage.", true, false,
      false);
  row("CheckBoxSN", "添加序列号功能", "Check to enable S/N function", false, true, false);
  row("ChkBoxPCSN", "允许联机序列号", "check to enabled SN function when click \"AUTO\" button",
      false, false, false);
  row("ChkBoxSNDP", "序列号十进制显示", "", false, true, false);
  row("ChkBoxVDD", "编程完成后关闭电源输出", "Check to shut VOUT after programming.", true, true,
      false);
  row("CheckBoxRun", "编程完成后启动芯片", "Check to start chip after programming", false, true,
      false);
}

void MainFormTest::checkBoxDefaults() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(QString, hint);
  QFETCH(bool, checked);
  QFETCH(bool, enabled);
  QFETCH(bool, hidden);
  auto* box = Find<QCheckBox>(name);
  QVERIFY(box != nullptr);
  QCOMPARE(box->text(), text);
  QCOMPARE(box->toolTip(), hint);
  QCOMPARE(box->isChecked(), checked);
  QCOMPARE(box->isEnabled(), enabled);
  QCOMPARE(box->isHidden(), hidden);
}

void MainFormTest::controlTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("hidden");
  // Most rows omit hidden, so it defaults to false.
  const auto row = [](const char* name, const char* text, bool hidden = false) {
    QTest::newRow(name) << QString(name) << QString(text) << hidden;
  };
  row("GroupBoxChip", "芯片设置");
  row("GroupBoxCfg", "烧写功能配置");
  row("GroupBoxCom", "通讯配置");
  row("LabelMcu", "MCU 型号：");
  row("MCUNameEdit", "请选择目标MCU的型号...");
  row("LabelCpInf", "芯片信息：");
  row("DpCpInfX", "xxxxKB");
  row("BtnOptionCfg", "Set BMI", true);
  row("LabelMaxNum", "最大烧写数量：");
  row("LabelTimIn", "芯片放入稳定时间(ms)： ");
  row("LabelTimOut", "芯片拿开稳定时间(ms)： ");
  row("LabelSNC", "序列号初值：");
  row("LabelSnGain", "序列号增量：");
  row("LabelSNAddr", "序列号地址：");
  row("ButtonCfgSN", "设置固定SN初始数据");
  row("LabelDEVA", "Device Address: ", true);
  row("LabelPowUp", "上电稳定时间(ms)：  ");
  row("LabelPowDW", "掉电稳定时间(ms)：   ");
  row("LabelSelDev", "选择设备：");
  row("BitBtnFindDev", "查找并连接设备");
  row("InfoPanel", "Device = ??????");
}

void MainFormTest::controlTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(bool, hidden);
  QWidget* widget = Find<QWidget>(name);
  QVERIFY(widget != nullptr);
  // Reads the caption by widget kind; QAbstractButton covers push buttons and check boxes, and a
  // group box shows its title. A widget of none of these kinds leaves the text empty.
  QString shown;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    shown = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    shown = button->text();
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    shown = edit->text();
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    shown = group->title();
  }
  QCOMPARE(shown, text);
  // isHidden reads the widget's own hide flag, so it needs no shown window.
  QCOMPARE(widget->isHidden(), hidden);
}

void MainFormTest::choiceGroups_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("hint");
  // The default index 1 selects the second level, 5.0V; the other two groups start on their first
  // item.
  QTest::newRow("RadioGpVolt") << "RadioGpVolt"
                               << "接口电平" << QStringList{"3.3V", "5.0V"} << 1
                               << "Select VOUT Voltage level";
  QTest::newRow("RadioGrpSpdF") << "RadioGrpSpdF"
                                << "编程速度" << QStringList{"Fast SWCLK", "Slow SWCLK"} << 0
                                << "Select SWCLK Speed(low or fast)";
  QTest::newRow("RadioGrpRST") << "RadioGrpRST"
                               << "复位信号设置"
                               << QStringList{"输出常低电平", "关闭输出(高阻)", "输出复位后关闭"}
                               << 0 << "Set Reset SIgnal output after programmed";
}

void MainFormTest::choiceGroups() {
  QFETCH(QString, name);
  QFETCH(QString, title);
  QFETCH(QStringList, items);
  QFETCH(int, index);
  QFETCH(QString, hint);
  auto* group = Find<RadioGroupBox>(name);
  QVERIFY(group != nullptr);
  QCOMPARE(group->title(), title);
  QCOMPARE(group->Items(), items);
  QCOMPARE(group->ItemIndex(), index);
  QCOMPARE(group->toolTip(), hint);
  // The operator's choice is what ItemIndex reports.
  group->Buttons().constLast()->click();
  QCOMPARE(group->ItemIndex(), items.size() - 1);
  // Index -1 leaves no button selected, and ItemIndex must report that back.
  group->SetItemIndex(-1);
  QCOMPARE(group->ItemIndex(), -1);
}

void MainFormTest::editsOfTheSerialNumberPage_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("hidden");
  // The serial-number edits start disabled; the device address edit is enabled but hidden.
  QTest::newRow("SNEdit1") << "SNEdit1"
                           << "0x00000000" << 10 << false << false;
  QTest::newRow("GainEdit") << "GainEdit"
                            << "0x01" << 4 << false << false;
  QTest::newRow("AddrEdit") << "AddrEdit"
                            << "0x0000FFF0" << 10 << false << false;
  QTest::newRow("EditDevAdr") << "EditDevAdr"
                              << "0x00" << 4 << true << true;
}

void MainFormTest::editsOfTheSerialNumberPage() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(int, maxLength);
  QFETCH(bool, enabled);
  QFETCH(bool, hidden);
  auto* edit = Find<TypedLineEdit>(name);
  QVERIFY(edit != nullptr);
  QCOMPARE(edit->text(), text);
  // typedLimit is compared here rather than a maxLength, which TypedLineEdit may use differently.
  QCOMPARE(edit->typedLimit(), maxLength);
  QCOMPARE(edit->isEnabled(), enabled);
  QCOMPARE(edit->isHidden(), hidden);
}

void MainFormTest::pagesAndTabs() {
  QTabWidget* views = form_->ViewPageCtrl;
  // Three view pages; the data flash tab, index 2, exists but starts hidden.
  QCOMPARE(views->count(), 3);
  QCOMPARE(views->tabText(0), QStringLiteral("Chip Setting"));
  QCOMPARE(views->tabText(1), QStringLiteral("Main Flash"));
  QCOMPARE(views->tabText(2), QStringLiteral("Data Flash"));
  QCOMPARE(views->widget(0), form_->ChipSett);
  QCOMPARE(views->currentIndex(), 0);
  QVERIFY(views->isTabVisible(1));
  QVERIFY(!views->isTabVisible(2));
  QVERIFY(form_->TabSheetFlash->isAncestorOf(form_->HexViewer));
  QVERIFY(form_->TabSheetEEP->isAncestorOf(form_->EEPDataView));
  // The data view's context menu is built from its actions, which must be the single Load File
  // action.
  QCOMPARE(form_->EEPDataView->contextMenuPolicy(), Qt::ActionsContextMenu);
  QCOMPARE(form_->EEPDataView->actions(), QList<QAction*>{form_->EEPDataViewLoadFile});
  QCOMPARE(form_->EEPDataViewLoadFile->text(), QStringLiteral("Load File"));

  QTabWidget* settings = form_->PageControlSet;
  QCOMPARE(settings->count(), 3);
  QCOMPARE(settings->tabText(0), QStringLiteral("数量设置和芯片检测"));
  QCOMPARE(settings->tabText(1), QStringLiteral("序列号设置"));
  QCOMPARE(settings->tabText(2), QStringLiteral("信号输出控制"));
  // The settings tabs open on the count and chip-detection page.
  QCOMPARE(settings->currentWidget(), form_->TabSheetCP);
  QVERIFY(form_->TabSheetSN->isAncestorOf(form_->SNEdit1));
  QVERIFY(form_->TabSheetSG->isAncestorOf(form_->RadioGrpRST));
  // The settings tabs sit inside the programming configuration group.
  QVERIFY(form_->GroupBoxCfg->isAncestorOf(settings));

  QCOMPARE(form_->ComboBoxCOM->placeholderText(), QStringLiteral("请选择通讯口......"));
  // No ports are listed at start-up, so only the placeholder text shows.
  QCOMPARE(form_->ComboBoxCOM->count(), 0);
  QVERIFY(form_->InfoPanel->font().bold());
  QCOMPARE(form_->InfoPanel->palette().color(QPalette::WindowText), QColor(Qt::red));
  QVERIFY(form_->MCUNameEdit->isReadOnly());
  QCOMPARE(form_->InfoMemo->objectName(), QStringLiteral("InfoMemo"));
  QVERIFY(form_->InfoMemo->isReadOnly());
}

void MainFormTest::statusBarFields() {
  QCOMPARE(form_->StatusBar1, form_->statusBar());
  // The three status panels have fixed widths; the third starts with no text.
  const std::array<int, 3> widths{180, 180, 300};
  const std::array<QString, 3> texts{"文件校验和：", "芯片校验和：", ""};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(form_->StatusPanels[i]->width(), widths[i]);
    QCOMPARE(form_->StatusPanels[i]->text(), texts[i]);
  }
}

void MainFormTest::menuBarInOrder() {
  QStringList titles;
  // Top-level texts are compared with their & mnemonic markers.
  for (const QAction* top : form_->menuBar()->actions()) titles.append(top->text());
  QCOMPARE(titles, (QStringList{"&File", "&Command", "Read", "Start Off-line Progrm", "&Help"}));
  // The off-line start is a command of its own, not a menu.
  QCOMPARE(form_->StartOfflineProgrm1->menu(), nullptr);
  QCOMPARE(form_->menuBar()->actions().at(3), form_->StartOfflineProgrm1);
}

void MainFormTest::menus_data() {
  // Items of each menu in order: text, shortcut, shown; "-" is a separator.
  QTest::addColumn<QString>("menu");
  // Each item reads "text|shortcut|visible"; an empty middle field means no shortcut and "0" a
  // hidden item.
  QTest::addColumn<QStringList>("items");
  // E.g. "Load EEP Data File||0" expects no shortcut and a hidden item, since the data-flash
  // entries start hidden.
  QTest::newRow("File") << "&File"
                        << QStringList{"&Load Object File|F3|1",
                                       "Load EEP Data File||0",
                                       "-",
                                       "&Save Memory to File|F2|1",
                                       "Save EEP Data to File||0",
                                       "-",
                                       "Save to Project File|Ctrl+F2|1",
                                       "Load From Project File|Ctrl+F3|1",
                                       "-",
                                       "Show Chip Option Data||1",
                                       "Config Log File||1",
                                       "-",
                                       "E&xit|Ctrl+X|1"};
  QTest::newRow("Command") << "&Command"
                           << QStringList{"&Download|F4|1",
                                          "-",
                                          "&Auto Program|F5|1",
                                          "-",
                                          "&Blank Check|F7|1",
                                          "&Erase Chip|F8|1",
                                          "&Programming|F9|1",
                                          "&Verification|F10|1",
                                          "Verify by chip checksum||1",
                                          "-",
                                          "Write &Option Byte|F11|0",
                                          "Write EEP Memory||0",
                                          "-",
                                          "Do Firmware Upgrade||1"};
  QTest::newRow("Read") << "Read" << QStringList{"Read Main Memory|F12|1",
                                                 "Read EEP Data Memory||0",
                                                 "Read Chip Option Setting|Ctrl+O|0",
                                                 "Read Chip CheckSum||1",
                                                 "&Read Chip Information|Ctrl+I|1",
                                                 "Read Specific Address||1"};
  QTest::newRow("Help") << "&Help" << QStringList{"About|F1|1"};
}

void MainFormTest::menus() {
  QFETCH(QString, menu);
  QFETCH(QStringList, items);
  QMenu* found = nullptr;
  for (QAction* top : form_->menuBar()->actions()) {
    // Matches the text with its & marker; the drop-down menu of that action is the one checked.
    if (top->text() == menu) found = top->menu();
  }
  QVERIFY(found != nullptr);
  const QList<QAction*> actions = found->actions();
  QCOMPARE(actions.size(), items.size());
  for (int i = 0; i < items.size(); ++i) {
    if (items[i] == "-") {
      // The failure message gives the item index, which separators cannot otherwise be told apart
      // by.
      QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
      continue;
    }
    // Splitting "Save to Project File|Ctrl+F2|1" gives three parts; an item without a shortcut
    // yields an empty middle part, matching the empty text of an empty key sequence.
    const QStringList parts = items[i].split('|');
    QCOMPARE(actions[i]->text(), parts[0]);
    // PortableText renders shortcuts as "Ctrl+F2" on every platform, so the table need not change
    // per system.
    QCOMPARE(actions[i]->shortcut().toString(QKeySequence::PortableText), parts[1]);
    QCOMPARE(actions[i]->isVisible(), parts[2] == "1");
  }
}

void MainFormTest::hiddenMenuItemsStillAnswerTheirKeys_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  // Hidden menu items must still fire on their shortcut keys; the last row checks a visible item
  // so a pass cannot come from shortcuts failing everywhere.
  QTest::newRow("Write Option Byte") << "MenuWriteOptionByte" << int(Qt::Key_F11) << 0;
  QTest::newRow("Read Chip Option Setting")
      << "MenuReadChipOptionSetting" << int(Qt::Key_O) << int(Qt::ControlModifier);
  QTest::newRow("shown item, for comparison") << "MenuAutoProgram" << int(Qt::Key_F5) << 0;
}

void MainFormTest::hiddenMenuItemsStillAnswerTheirKeys() {
  QFETCH(QString, action);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  auto* item = form_->findChild<QAction*>(action);
  QVERIFY(item != nullptr);
  // The form must be active before the key click, or the shortcut never reaches the window.
  ShowAndActivate();
  QSignalSpy triggered(item, &QAction::triggered);
  QTest::keyClick(form_.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  // Exactly one trigger, so the key is not handled twice.
  QCOMPARE(triggered.count(), 1);
}

void MainFormTest::arrangeGauges_data() {
  // before of -1 means no earlier arrangement; otherwise the form is first arranged for that many
  // units.
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("units");
  QTest::addColumn<QList<int>>("tops");  // of the bars shown, Gauge1 first
  QTest::addColumn<int>("logHeight");
  // Bar tops in page coordinates step by 19 or 20 pixels, with the last bar always at 466.
  const QList<int> one{466};
  const QList<int> four{408, 427, 446, 466};
  const QList<int> eight{331, 350, 369, 389, 408, 427, 446, 466};
  const QList<int> ten{292, 312, 331, 350, 369, 389, 408, 427, 446, 466};
  // Unit counts fall into tiers: 0 to 1 shows one bar, 2 to 4 four, 5 to 8 eight, 9 to 10 ten, and
  // the log shrinks from 436 to 376, 300 and 262 to make room.
  QTest::newRow("0 units") << -1 << 0 << one << 436;
  QTest::newRow("1 unit") << -1 << 1 << one << 436;
  QTest::newRow("2 units") << -1 << 2 << four << 376;
  QTest::newRow("3 units show four bars") << -1 << 3 << four << 376;
  QTest::newRow("4 units") << -1 << 4 << four << 376;
  QTest::newRow("5 units") << -1 << 5 << eight << 300;
  QTest::newRow("8 units") << -1 << 8 << eight << 300;
  QTest::newRow("9 units") << -1 << 9 << ten << 262;
  QTest::newRow("10 units") << -1 << 10 << ten << 262;
  QTest::newRow("10 then 1") << 10 << 1 << one << 436;
  QTest::newRow("10 then 5") << 10 << 5 << eight << 300;
  QTest::newRow("8 then 3") << 8 << 3 << four << 376;
  // Two to four units leave the second to fourth bars as they were.
  QTest::newRow("1 then 3 keeps bars 2 to 4 hidden") << 1 << 3 << QList<int>{408} << 376;
}

void MainFormTest::arrangeGauges() {
  QFETCH(int, before);
  QFETCH(int, units);
  QFETCH(QList<int>, tops);
  QFETCH(int, logHeight);
  // Arranging twice checks that a later call undoes the bars and sizes of the earlier one.
  if (before >= 0) form_->ArrangeGauges(before);
  form_->ArrangeGauges(units);
  ShowAndActivate();
  QWidget* page = form_->ChipSett;
  const int sideWidth = form_->RightSide->width();
  for (int i = 0; i < 10; ++i) {
    UnitGauge* gauge = form_->Gauges[i];
    QCOMPARE(gauge->objectName(), QStringLiteral("Gauge%1").arg(i + 1));
    // Gauge i is expected shown only when the row lists a top for it; every later gauge must be
    // hidden.
    const bool shown = i < tops.size();
    QVERIFY2(gauge->isVisible() == shown, qPrintable(gauge->objectName()));
    if (!shown) continue;
    // Positions are mapped into the page so the check holds wherever the right side sits.
    QCOMPARE(gauge->mapTo(page, QPoint(0, 0)).y(), tops[i]);
    QCOMPARE(gauge->height(), MainForm::kGaugeHeight);
    QCOMPARE(gauge->width(), sideWidth);
  }
  QCOMPARE(form_->InfoMemo->mapTo(page, QPoint(0, 0)).y(), MainForm::kLogTop);
  QCOMPARE(form_->InfoMemo->height(), logHeight);
  QCOMPARE(form_->InfoMemo->width(), sideWidth);
  // The log ends above the first bar shown.
  QVERIFY(MainForm::kLogTop + logHeight <= form_->Gauge1->mapTo(page, QPoint(0, 0)).y());
}

void MainFormTest::gaugesStartEmptyAndDisabled() {
  // All ten gauges start at zero progress and disabled.
  for (UnitGauge* gauge : form_->Gauges) {
    QCOMPARE(gauge->Progress(), 0);
    QVERIFY(!gauge->isEnabled());
  }
  // The named gauge members point at the first and last array entries.
  QCOMPARE(form_->Gauge1, form_->Gauges[0]);
  QCOMPARE(form_->Gauge10, form_->Gauges[9]);
}

void MainFormTest::countLimitEnablesMaximumCount() {
  ShowAndActivate();
  QVERIFY(!form_->SpinEditNum->isEnabled());
  // A user click on the limit box enables the maximum count; a second click disables it again.
  QTest::mouseClick(form_->CheckBoxCtrl, Qt::LeftButton);
  QVERIFY(form_->CheckBoxCtrl->isChecked());
  QVERIFY(form_->SpinEditNum->isEnabled());
  QTest::mouseClick(form_->CheckBoxCtrl, Qt::LeftButton);
  QVERIFY(!form_->SpinEditNum->isEnabled());
  // A project that sets the box sets the count box with it.
  form_->CheckBoxCtrl->setChecked(true);
  QVERIFY(form_->SpinEditNum->isEnabled());
}

void MainFormTest::chipDetectionEnablesSettleTimes() {
  ShowAndActivate();
  QVERIFY(form_->SpinEditIn->isEnabled());
  QVERIFY(form_->SpinEditOut->isEnabled());
  // Chip detection starts checked, so the first click unchecks it and disables both settle times.
  QTest::mouseClick(form_->ChkBoxAuto, Qt::LeftButton);
  QVERIFY(!form_->ChkBoxAuto->isChecked());
  QVERIFY(!form_->SpinEditIn->isEnabled());
  QVERIFY(!form_->SpinEditOut->isEnabled());
  QTest::mouseClick(form_->ChkBoxAuto, Qt::LeftButton);
  QVERIFY(form_->SpinEditIn->isEnabled());
  QVERIFY(form_->SpinEditOut->isEnabled());
}

void MainFormTest::serialNumberSwitchEnablesItsControls() {
  // Every control governed by the serial-number switch; all start disabled.
  const QList<QWidget*> controls{form_->AddrEdit, form_->SNEdit1, form_->GainEdit,
                                 form_->SNOrderChk, form_->ChkBoxPCSN};
  for (QWidget* w : controls) QVERIFY(!w->isEnabled());
  form_->CheckBoxSN->click();
  for (QWidget* w : controls) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
  form_->CheckBoxSN->click();
  for (QWidget* w : controls) QVERIFY(!w->isEnabled());
  // Values stay as they were.
  QVERIFY(form_->SNOrderChk->isChecked());
  QCOMPARE(form_->SNEdit1->text(), QStringLiteral("0x00000000"));
  // The decimal display box and the set-up button are not governed by the switch and stay enabled.
  QVERIFY(form_->ChkBoxSNDP->isEnabled());
  QVERIFY(form_->ButtonCfgSN->isEnabled());
}

void MainFormTest::dataFlashControls_data() {
  QTest::addColumn<bool>("show");
  // The second row shows the controls and then hides them, so hiding must undo everything showing
  // did.
  QTest::newRow("shown") << true;
  QTest::newRow("shown then hidden") << false;
}

void MainFormTest::dataFlashControls() {
  QFETCH(bool, show);
  form_->ShowEepControls(true);
  if (!show) form_->ShowEepControls(false);
  // Widgets report isVisible true only inside a shown window.
  ShowAndActivate();
  QCOMPARE(form_->ChkBoxErsEEP->isVisible(), show);
  QCOMPARE(form_->ChkBoxPrgEEP->isVisible(), show);
  QCOMPARE(form_->LoadEepDataFile1->isVisible(), show);
  QCOMPARE(form_->SaveEepDatatoFile1->isVisible(), show);
  QCOMPARE(form_->WriteEepDataMemory1->isVisible(), show);
  QCOMPARE(form_->ReadEEPMemory1->isVisible(), show);
  QCOMPARE(form_->ViewPageCtrl->isTabVisible(2), show);
  // Never shown with them.
  QVERIFY(!form_->CheckBoxOpt->isVisible());
  QVERIFY(!form_->MenuWriteOptionByte->isVisible());
  QVERIFY(!form_->MenuReadChipOptionSetting->isVisible());
  // The page keeps its layout either way.
  QCOMPARE(form_->ChipSett->height(), MainForm::kPageHeight);
}

void MainFormTest::dataFlashTabAlone() {
  // Only the data flash tab is shown; the data-flash check boxes and the read command keep their
  // hidden state.
  form_->ShowDataFlashTab();
  QVERIFY(form_->ViewPageCtrl->isTabVisible(2));
  // isHidden is used because the form is not shown here, where isVisible would be false in any
  // case.
  QVERIFY(form_->ChkBoxPrgEEP->isHidden());
  QVERIFY(!form_->ReadEEPMemory1->isVisible());
}

void MainFormTest::aboutBox() {
  // The dialog is built on its own, without the main form.
  AboutForm about;
  QCOMPARE(about.objectName(), QStringLiteral("TAboutForm"));
  QCOMPARE(about.ProductName->text(), QStringLiteral("TarvekIFN Flash MCU Programmer"));
  QCOMPARE(about.Version->text(), QStringLiteral("Version V1.1"));
  QCOMPARE(about.OKButton->text(), QStringLiteral("OK"));
  about.show();
  // Waits until the dialog is on screen so the mouse click reaches a mapped button.
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(about.OKButton, Qt::LeftButton);
  // OK accepts the dialog and closes it.
  QCOMPARE(about.result(), int(QDialog::Accepted));
  QVERIFY(!about.isVisible());
}

// Creates the application object and runs every private slot as a test; the moc include is needed
// because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
