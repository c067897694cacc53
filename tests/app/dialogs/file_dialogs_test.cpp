/*
 * Tests the file-dialog helpers, driven by a FileDialogKind. Each kind gives parameters: title,
 * pipe-separated filter, default extension and save flag. The filter string is turned into Qt name
 * filters, and the parameters are applied to a QFileDialog. Filter numbers are 1-based, and the
 * chosen number decides the save format and the extension added to a name typed without one.
 * RunFileDialog runs the whole exchange modally and returns an optional choice of path and filter
 * number. Tests that run it answer the dialog from a zero-delay timer that finds the active modal
 * widget.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/dialogs/file_dialogs.h"

using tarvek::FileDialogKind;

// Declaring the enums as metatypes lets them serve as QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(tarvek::FileDialogKind)
Q_DECLARE_METATYPE(tarvek::SaveFormat)

class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each expected entry is a filter's text followed by its patterns in parentheses, with several
  // patterns separated by spaces.
  void nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::newRow("object files") << tarvek::FileDialogParamsFor(FileDialogKind::Load).Filter
                                  << QStringList{
                                         "All Files (*.*) (*)",
                                         "All Binary Files (*.Bin) (*.Bin)",
                                         "All Intel Hex Files (*.Hex) (*.Hex)",
                                         "All Motorola Hex Files(*.S19) (*.S19)",
                                         "All Hex/Binary Files (*.Hex,*.S1*,*.Bin) (*.Hex *.S1* "
                                         "*.Bin)",
                                     };
    QTest::newRow("data flash") << tarvek::FileDialogParamsFor(FileDialogKind::LoadEep).Filter
                                << QStringList{
                                       "All Binary Files (*.Bin) (*.bin)",
                                       "All Object Files(*.S19,*.HEX) (*.S19 *.HEX)",
                                       "All Hex/Binary Files (*.HEX,*.S1*,*.Bin) (*.Hex *.S1* "
                                       "*.Bin)",
                                   };
    // The S-record filter's text names .mot, its pattern is .S19: the pattern filters.
    QTest::newRow("save") << tarvek::FileDialogParamsFor(FileDialogKind::SaveMemory).Filter
                          << QStringList{
                                 "All Binary Files(*.BIN) (*.BIN)",
                                 "Intel Hex Files(*.HEX) (*.HEX)",
                                 "Motorola S-record Files(*.mot) (*.S19)",
                             };
    // The string "A|*.a|B" pairs A with *.a. The trailing B has no pattern after it, so it yields
    // no entry.
    QTest::newRow("text without patterns is dropped") << "A|*.a|B" << QStringList{"A (*.a)"};
  }
  void nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(tarvek::QtNameFilters(filter), nameFilters);
  }

  // selected is the 1-based filter number that ChosenFilterNumber reads back. For Load it is 5,
  // the last of its five filters. Default suffixes are compared with their case, "BIN" for the
  // load kinds and "bin" for the data flash and memory kinds.
  void configured_data() {
    QTest::addColumn<FileDialogKind>("kind");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("filters");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("load") << FileDialogKind::Load << false << 5 << 5 << "BIN";
    QTest::newRow("load more") << FileDialogKind::LoadMore << false << 5 << 5 << "BIN";
    QTest::newRow("load data flash") << FileDialogKind::LoadEep << false << 3 << 1 << "bin";
    QTest::newRow("save memory") << FileDialogKind::SaveMemory << true << 3 << 1 << "bin";
    QTest::newRow("save data flash") << FileDialogKind::SaveEep << true << 3 << 1 << "bin";
    QTest::newRow("save project") << FileDialogKind::SaveProject << true << 2 << 1 << "pkv";
    QTest::newRow("open project") << FileDialogKind::OpenProject << false << 2 << 1 << "pkv";
  }
  void configured() {
    QFETCH(FileDialogKind, kind);
    QFETCH(bool, save);
    QFETCH(int, filters);
    QFETCH(int, selected);
    QFETCH(QString, suffix);
    const tarvek::FileDialogParams params = tarvek::FileDialogParamsFor(kind);
    QFileDialog dialog;
    // The dialog is configured but never shown; only its settings are read.
    tarvek::ConfigureFileDialog(dialog, params);
    QCOMPARE(dialog.windowTitle(), params.Title);
    QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(dialog.nameFilters().size(), filters);
    QCOMPARE(tarvek::ChosenFilterNumber(dialog), selected);
    QCOMPARE(dialog.defaultSuffix(), suffix);
  }

  // Numbers 1 to 3 follow the order of the save filter list: binary, Intel HEX, S-record.
  void saveFormatByFilter_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<tarvek::SaveFormat>("format");
    QTest::newRow("1 binary") << 1 << tarvek::SaveFormat::Binary;
    QTest::newRow("2 Intel HEX") << 2 << tarvek::SaveFormat::IntelHex;
    QTest::newRow("3 S-record") << 3 << tarvek::SaveFormat::SRecord;
  }
  void saveFormatByFilter() {
    QFETCH(int, filter);
    QFETCH(tarvek::SaveFormat, format);
    QVERIFY(tarvek::SaveFormatForFilter(filter) == format);
  }

  // A name typed without an extension gets the chosen filter's: a project saved under the project
  // filter is one the open dialog ("*.pkv") lists.
  void savedFileName_data() {
    QTest::addColumn<FileDialogKind>("kind");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    const auto project = FileDialogKind::SaveProject;
    QTest::newRow("project filter") << project << 1 << "/s/job"
                                    << "/s/job.pkv";
    QTest::newRow("all files") << project << 2 << "/s/job"
                               << "/s/job.txt";
    QTest::newRow("project extension typed") << project << 1 << "/s/job.pkv"
                                             << "/s/job.pkv";
    QTest::newRow("other extension typed") << project << 1 << "/s/job.v2"
                                           << "/s/job.v2";
    QTest::newRow("upper case kept") << project << 2 << "/s/JOB.PKV"
                                     << "/s/JOB.PKV";
    QTest::newRow("dot in the folder only") << project << 1 << "/s/line.3/job"
                                            << "/s/line.3/job.pkv";
    QTest::newRow("relative name") << project << 1 << "job"
                                   << "job.pkv";
    QTest::newRow("memory, any filter") << FileDialogKind::SaveMemory << 2 << "/s/out"
                                        << "/s/out.bin";
  }
  void savedFileName() {
    QFETCH(FileDialogKind, kind);
    QFETCH(int, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QCOMPARE(tarvek::SavedFileName(tarvek::FileDialogParamsFor(kind), chosen, filter), saved);
  }

  // The project's save dialog as the window runs it; the operator may choose the other filter
  // from the list before typing a name.
  void runProjectSaveDialog_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("project filter, no extension") << 1 << "job"
                                                  << "job.pkv";
    QTest::newRow("all files, no extension") << 2 << "job"
                                             << "job.txt";
    QTest::newRow("own extension") << 1 << "job.v2"
                                   << "job.v2";
  }
  // The lambda runs inside the modal loop that RunFileDialog starts. The cast skips any modal
  // widget that is not a file dialog, and seen proves the lambda did find one.
  void runProjectSaveDialog() {
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      // Filter 1 is this kind's configured selection, so only the other filter is chosen. Both the
      // selection and the filterSelected signal are given, so the result can follow filter 2
      // either way.
      if (filter != 1) {
        const QString chosen = dialog->nameFilters().at(filter - 1);
        dialog->selectNameFilter(chosen);
        emit dialog->filterSelected(chosen);  // as a choice in the dialog's list does
      }
      dialog->selectFile(typed);
      static_cast<QDialog*>(dialog)->accept();
    });
    // The temporary folder is the starting directory, so the typed relative name resolves inside
    // it.
    const auto choice = tarvek::RunFileDialog(nullptr, FileDialogKind::SaveProject, dir.path());
    QVERIFY(seen);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->Path, QDir(dir.path()).filePath(saved));
    // FilterNumber comes back 1-based, equal to the data row's filter.
    QCOMPARE(choice->FilterNumber, filter);
  }

  // The save dialog as the window runs it: the operator picks the HEX filter and types a name.
  void runSaveDialog_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("HEX filter, name with extension") << 2 << "out.hex"
                                                     << "out.hex";
    QTest::newRow("S-record filter") << 3 << "out.s19"
                                     << "out.s19";
    QTest::newRow("name without extension") << 1 << "out"
                                            << "out.bin";
  }
  void runSaveDialog() {
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      // Here the filter is selected even when it is 1, and no signal is emitted. The typed
      // extension is kept even where its case differs from the filter's pattern.
      dialog->selectNameFilter(dialog->nameFilters().at(filter - 1));
      dialog->selectFile(typed);
      static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    });
    const auto choice = tarvek::RunFileDialog(nullptr, FileDialogKind::SaveMemory, dir.path());
    QVERIFY(seen);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->Path, QDir(dir.path()).filePath(saved));
    QCOMPARE(choice->FilterNumber, filter);
  }

  // Closing the active modal dialog rejects it, and RunFileDialog then returns an empty optional.
  void runOpenDialogCancelled() {
    QTimer::singleShot(0, this, [] {
      if (auto* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    QVERIFY(!tarvek::RunFileDialog(nullptr, FileDialogKind::Load).has_value());
  }

  void runOpenDialog() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty file is created so that the open dialog has an existing file to select.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("app.HEX")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog->selectFile(file.fileName());
      static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    });
    const auto choice = tarvek::RunFileDialog(nullptr, FileDialogKind::Load, dir.path());
    QVERIFY(choice.has_value());
    QCOMPARE(choice->Path, file.fileName());
    // 5 is Load's configured default filter, since none was chosen.
    QCOMPARE(choice->FilterNumber, 5);
  }
};

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
