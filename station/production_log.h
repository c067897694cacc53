#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/operator.h"
#include "station/log_config.h"

namespace tarvek {

// The folder of the system's log files, in the program's folder.
inline constexpr const char* kSystemLogFolderName = "VOZeDovE";
// The first line of a customer's file that appending creates.
inline constexpr const char* kAppendLogHeader = "Korvat Log File!";
inline constexpr const char* kWriteLogFileError = "Write Log File error!";
// A run that logged no more lines than these leaves no system log file.
inline constexpr size_t kSystemLogMinimumLines = 7;

// "GenKOR_<date>_<time>.log", every '-', '/' and ':' of the date and time written as '_'.
std::string SystemLogFileName(std::string_view date, std::string_view time);
// The same for a moment: date as year/month/day without leading zeros, time as HH:MM:SS
// (2024/3/7 14:05:09 gives "GenKOR_2024_3_7_14_05_09.log").
std::string SystemLogFileName(const std::tm& at);

// The production log: every line of the information log, kept as the line's traceability record
// in the file the log configuration chooses.
//
// The rule for a run that never ends properly: each line goes to the file as it is logged (one
// write per line, straight to the system without a buffer of ours), so whatever was logged up to
// a crash or a kill of the program is in the file. WriteProductionLog at the end writes anything
// still outstanding and settles the file:
// - the system's file: "VOZeDovE/GenKOR_<date>_<time>.log" in the program's folder (created if
//   missing); the file starts with the 7th line of the run (with 6 lines or fewer there is none)
//   under the name of that moment, and at the end takes the name of the moment the program ends;
// - the customer's file, new or overwrite: replaced by the run's lines from its first line on;
// - the customer's file, append: the run's lines are added at its end; a file that does not exist
//   yet is created with "Korvat Log File!" as its first line (once: a later run finds it);
// - no customer file name: nothing is written.
// The lines are those the log was given during the run, whether or not the operator has cleared
// the view since. A new configuration in the middle of a run starts its file with every line of
// the run; the earlier file is finished there and then as the end would finish it (the system's
// file takes the name of that moment, or there is none for six lines or fewer).
//
// A file that cannot be written is never given up silently: lines that did not reach it are kept
// and tried again with the next line and at the end, and the failure is shown to the operator
// ("Write Log File error!" for the system's file, the file and the reason for a customer's), by
// ReportFailure during the run (once until a write succeeds again) and by WriteProductionLog at
// the end. AddLine itself never shows anything: it is called from every place that logs, inside
// the units' reply handlers, where a modal box would let the same handler run again.
class ProductionLog {
 public:
  // `appDir`: the program's folder, with its trailing '/'. `clock` names the system's files,
  // `op` is shown the failures.
  ProductionLog(std::string appDir, const Clock& clock, Operator& op);
  ~ProductionLog();
  ProductionLog(const ProductionLog&) = delete;
  ProductionLog& operator=(const ProductionLog&) = delete;

  // The configuration in force from now on (the start-up's file, then each close of the dialog).
  void Configure(const LogConfig& config);
  const LogConfig& Config() const { return config_; }

  // One line of the information log as it is shown ("> 14:05:09 text"; empty for a blank line).
  void AddLine(std::string_view line);
  // Shows a failure of the writes since the last report, if any; for a moment when no unit's
  // handler is running (the window's timer).
  void ReportFailure();
  // The end of the program: writes what is outstanding and settles the file as above, showing
  // any failure. Lines given afterwards are no longer written.
  void WriteProductionLog();

  const std::vector<std::string>& Lines() const { return lines_; }
  // The file the lines go to now; empty while none is open.
  const std::string& OpenFile() const { return openPath_; }

 private:
  enum class Target { None, System, CustomerReplace, CustomerAppend };

  void Flush();
  // Writes what is outstanding, closes the file and names the system's file after this moment;
  // false, with the failure noted, when the file did not take every line.
  bool SettleFile();
  bool Open();
  bool WritePending();
  void CloseFile();
  void Fail(int error);

  std::string appDir_;
  const Clock& clock_;
  Operator& op_;
  LogConfig config_;
  Target target_ = Target::None;
  std::string customerPath_;
  std::vector<std::string> lines_;
  int fd_ = -1;
  std::string openPath_;
  // Lines of lines_ already moved into pending_ for the open file.
  size_t queued_ = 0;
  // Bytes for the open file that it has not taken yet.
  std::string pending_;
  std::string failure_;
  bool failureShown_ = false;
  bool finished_ = false;
};

}  // namespace tarvek
