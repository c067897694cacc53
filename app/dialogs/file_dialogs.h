#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "files/object_loading.h"

class QFileDialog;
class QWidget;

namespace tarvek {

// The window's file dialogs.
enum class FileDialogKind {
  Load,         // Load object file
  LoadMore,     // Load more object files into the images
  LoadEep,      // Load data-flash data
  SaveMemory,   // Save the main flash; the chosen filter decides the format
  SaveEep,      // Save the data flash, always as binary
  SaveProject,  // Save to project file
  OpenProject,  // Load from project file
};

// A dialog's texts in the form the operator knows them: the filter as "Text|*.EXT;*.EXT|…"
// pairs and the default extension as "*.EXT".
struct FileDialogParams {
  QString Title;
  QString Filter;
  QString DefaultExt;
  int FilterNumber = 1;  // the filter shown first, counted from 1
  bool Save = false;
  // The default extension under each filter, in filter order, where it is not DefaultExt.
  QStringList FilterDefaultExts = {};
};

FileDialogParams FileDialogParamsFor(FileDialogKind kind);

// The default extension ("*.EXT") in force under filter `filterNumber` (counted from 1).
QString DefaultExtFor(const FileDialogParams& params, int filterNumber);

// The name a save dialog writes to: `path` as chosen, with the default extension of the chosen
// filter appended when its file name has no extension of its own ("job" under the project filter
// is saved as "job.pkv", so that the open dialog lists it; "job.v2" stays as typed).
QString SavedFileName(const FileDialogParams& params, const QString& path, int filterNumber);

// Qt's name filters for a "Text|patterns|…" filter: "Text (pattern pattern)" for each pair. The
// text stays as the operator knows it (a dialog set up by ConfigureFileDialog shows only the
// text); the patterns follow in Qt's form, blank-separated, and "*.*" becomes "*" so that files
// without an extension are listed too. An empty pattern (after a trailing ';') is dropped.
QStringList QtNameFilters(const QString& filter);

// "*.BIN" → "BIN": the suffix Qt appends to a name typed without one.
QString QtDefaultSuffix(const QString& defaultExt);

// Sets up `dialog` with the texts: title, open or save, the filters with the given one selected,
// the default suffix, which follows the filter the operator chooses. Shows nothing.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogParams& params);

// The filter chosen in a dialog set up by ConfigureFileDialog, counted from 1 (1 when none).
int ChosenFilterNumber(const QFileDialog& dialog);

// The format of Save memory by the chosen filter: 1 binary, 2 Intel HEX, 3 S-record. The name's
// extension does not matter.
SaveFormat SaveFormatForFilter(int filterNumber);

struct FileDialogChoice {
  QString Path;      // the chosen file, with its folder
  int FilterNumber;  // the filter in force when it was chosen, counted from 1
};

// Runs the dialog modally, starting in `directory` when one is given. Nothing when cancelled.
std::optional<FileDialogChoice> RunFileDialog(QWidget* parent, FileDialogKind kind,
                                              const QString& directory = QString());

}  // namespace tarvek
