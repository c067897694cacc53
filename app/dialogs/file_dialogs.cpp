#include "app/dialogs/file_dialogs.h"

#include <QFileDialog>

namespace tarvek {

namespace {

// Load and Load more share one set of texts.
const QString kObjectFilter = QStringLiteral(
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files(*.S19)|*.S19;|"
    "All Hex/Binary Files (*.Hex,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin");
const QString kEepFilter = QStringLiteral(
    "All Binary Files (*.Bin)|*.bin|All Object Files(*.S19,*.HEX)|*.S19;*.HEX|"
    "All Hex/Binary Files (*.HEX,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin");
// Save memory and Save EEP data share one dialog.
const QString kSaveFilter = QStringLiteral(
    "All Binary Files(*.BIN)|*.BIN|Intel Hex Files(*.HEX)|*.HEX|"
    "Motorola S-record Files(*.mot)|*.S19");

// The part of a Qt name filter before its pattern list, as the dialog shows it with the details
// hidden.
QString FilterText(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
  return (open < 0 ? nameFilter : nameFilter.left(open)).trimmed();
}

}  // namespace

FileDialogParams FileDialogParamsFor(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::Load:
      return {QStringLiteral("Load Object File"), kObjectFilter, QStringLiteral("*.BIN"), 5, false};
    case FileDialogKind::LoadMore:
      return {QStringLiteral("Load More Object Files"), kObjectFilter, QStringLiteral("*.BIN"), 5,
              false};
    case FileDialogKind::LoadEep:
      return {QStringLiteral("Load EEP Data File"), kEepFilter, QStringLiteral("*.bin"), 1, false};
    case FileDialogKind::SaveMemory:
      return {QStringLiteral("Save Memory to File"), kSaveFilter, QStringLiteral("*.bin"), 1, true};
    case FileDialogKind::SaveEep:
      return {QStringLiteral("Save EEP Data to File"), kSaveFilter, QStringLiteral("*.bin"), 1,
              true};
    case FileDialogKind::SaveProject:
      // A project saved under its own filter must be listed by the open dialog, which shows
      // "*.pkv": that filter's default is ".pkv"; under "All FIles" it is the dialog's ".txt".
      return {QStringLiteral("Save to Tarvekxx Project File"),
              QStringLiteral("Zentroxx Project File(*.pkv)|*.pkv|All FIles(*.*)|*.*"),
              QStringLiteral("*.txt"),
              1,
              true,
              {QStringLiteral("*.pkv")}};
    case FileDialogKind::OpenProject:
      return {QStringLiteral("Open Tarvekxx Project File"),
              QStringLiteral("Zentroxx Project Files(*.pkv)|*.pkv|All FIles(*.*)|*.*"),
              QStringLiteral("*.pkv"), 1, false};
  }
  return {};
}

QString DefaultExtFor(const FileDialogParams& params, int filterNumber) {
  if (filterNumber >= 1 && filterNumber <= params.FilterDefaultExts.size()) {
    return params.FilterDefaultExts[filterNumber - 1];
  }
  return params.DefaultExt;
}

QString SavedFileName(const FileDialogParams& params, const QString& path, int filterNumber) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const QString suffix = QtDefaultSuffix(DefaultExtFor(params, filterNumber));
  if (name.isEmpty() || name.contains(QLatin1Char('.')) || suffix.isEmpty()) return path;
  return path + QLatin1Char('.') + suffix;
}

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList nameFilters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      if (trimmed.isEmpty()) continue;
      patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    nameFilters.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
  }
  return nameFilters;
}

QString QtDefaultSuffix(const QString& defaultExt) {
  QString suffix = defaultExt;
  if (suffix.startsWith(QLatin1Char('*'))) suffix.remove(0, 1);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  return suffix;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogParams& params) {
  dialog.setWindowTitle(params.Title);
  dialog.setAcceptMode(params.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(params.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The operator sees each filter's text as it stands; the patterns are Qt's business.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const QStringList nameFilters = QtNameFilters(params.Filter);
  dialog.setNameFilters(nameFilters);
  if (params.FilterNumber >= 1 && params.FilterNumber <= nameFilters.size()) {
    dialog.selectNameFilter(nameFilters[params.FilterNumber - 1]);
  }
  dialog.setDefaultSuffix(QtDefaultSuffix(DefaultExtFor(params, params.FilterNumber)));
  // The dialog appends the suffix itself (and asks before replacing the file it names), so it
  // has to be the chosen filter's.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, params] {
    dialog.setDefaultSuffix(QtDefaultSuffix(DefaultExtFor(params, ChosenFilterNumber(dialog))));
  });
}

int ChosenFilterNumber(const QFileDialog& dialog) {
  const QStringList nameFilters = dialog.nameFilters();
  const QString chosen = dialog.selectedNameFilter();
  qsizetype index = nameFilters.indexOf(chosen);
  // With the details hidden some dialogs answer with the shown text alone.
  for (qsizetype i = 0; index < 0 && i < nameFilters.size(); ++i) {
    if (FilterText(nameFilters[i]) == chosen.trimmed()) index = i;
  }
  return index < 0 ? 1 : static_cast<int>(index) + 1;
}

SaveFormat SaveFormatForFilter(int filterNumber) {
  switch (filterNumber) {
    case 2:
      return SaveFormat::IntelHex;
    case 3:
      return SaveFormat::SRecord;
    default:
      return SaveFormat::Binary;
  }
}

std::optional<FileDialogChoice> RunFileDialog(QWidget* parent, FileDialogKind kind,
                                              const QString& directory) {
  QFileDialog dialog(parent);
  const FileDialogParams params = FileDialogParamsFor(kind);
  ConfigureFileDialog(dialog, params);
  if (!directory.isEmpty()) dialog.setDirectory(directory);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const int filter = ChosenFilterNumber(dialog);
  // A dialog of the desktop may leave the suffix to the program.
  const QString path = params.Save ? SavedFileName(params, files.front(), filter) : files.front();
  return FileDialogChoice{path, filter};
}

}  // namespace tarvek
