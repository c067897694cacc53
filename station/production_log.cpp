/*
 * Collects the run's production log lines in memory and mirrors them to the file the log
 * configuration chooses: a system log with a timestamped name in a folder under the program
 * directory, or a customer file that is replaced or appended to. lines_ holds every line, queued_
 * counts the lines moved into pending_, and WritePending drains pending_ to fd_. Flush opens the
 * file lazily; for the system target it waits until kSystemLogMinimumLines lines exist. Configure
 * and WriteProductionLog both finish the current file through SettleFile. After finished_ is set,
 * nothing more is written. Failures wait in failure_ until they are shown through the Operator.
 */
#include "station/production_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "core/str_printf.h"

namespace tarvek {

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string SystemLogFileName(std::string_view date, std::string_view time) {
  std::string stamp = std::string(date) + "_" + std::string(time);
  // Every '-', '/' and ':' becomes '_', so the name holds no path separator or colon.
  for (char& c : stamp) {
    if (c == '-' || c == '/' || c == ':') c = '_';
  }
  return "GenKOR_" + stamp + ".log";
}

std::string SystemLogFileName(const std::tm& at) {
  // Month and day are not padded, while the time is zero-padded. tm_year counts from 1900 and
  // tm_mon from 0.
  return SystemLogFileName(StrPrintf("%d/%d/%d", at.tm_year + 1900, at.tm_mon + 1, at.tm_mday),
                           StrPrintf("%02d:%02d:%02d", at.tm_hour, at.tm_min, at.tm_sec));
}

ProductionLog::ProductionLog(std::string appDir, const Clock& clock, Operator& op)
    : appDir_(std::move(appDir)), clock_(clock), op_(op) {
  if (appDir_.empty() || appDir_.back() != '/') appDir_ += '/';
  // The form's defaults until the configuration file is read.
  Configure(config_);
}

ProductionLog::~ProductionLog() {
  CloseFile();
}

void ProductionLog::Configure(const LogConfig& config) {
  config_ = config;
  // After the final write only the stored choice changes, and WriteProductionLog may still save
  // it.
  if (finished_) return;
  Target target = Target::System;
  std::string path;
  if (config.RadioGrpCreat == LogCreation::Customer) {
    path = config.EditLogName;
    if (path.empty()) {
      // A customer choice with an empty name means no file at all.
      target = Target::None;
    } else {
      target = config.RadioGrpMod == CustomerLogMode::Append ? Target::CustomerAppend
                                                             : Target::CustomerReplace;
    }
  }
  // Same target and same path: the open file simply continues. New and Overwrite both map to
  // CustomerReplace, so switching between them keeps the file.
  if (target == target_ && path == customerPath_) return;
  // The earlier file is finished as the end of the run finishes it, so a run leaves one file of
  // each choice: the system's file under the name of this moment (none for six lines or fewer),
  // a customer's file whole.
  if (!SettleFile()) op_.ShowError(failure_);
  CloseFile();
  target_ = target;
  customerPath_ = std::move(path);
  // Restarting at 0 gives the new file every line of the run, not only those that come later.
  queued_ = 0;
  pending_.clear();
  failure_.clear();
  failureShown_ = false;
  Flush();
}

void ProductionLog::AddLine(std::string_view line) {
  lines_.emplace_back(line);
  Flush();
}

void ProductionLog::Flush() {
  if (finished_ || target_ == Target::None) return;
  if (fd_ < 0) {
    // Until the minimum is reached, a system log's lines wait in memory and no file exists.
    if (target_ == Target::System && lines_.size() < kSystemLogMinimumLines) return;
    // When opening fails, failure_ is set, and the next Flush tries again.
    if (!Open()) return;
  }
  // Each line is queued once. If a write fails, the unwritten rest stays in pending_ for the next
  // try.
  for (; queued_ < lines_.size(); ++queued_) {
    pending_ += lines_[queued_];
    pending_ += kLineEnd;
  }
  if (WritePending()) {
    // A success clears the last failure, so a later failure is shown again.
    failure_.clear();
    failureShown_ = false;
  }
}

bool ProductionLog::Open() {
  constexpr int kWrite = O_WRONLY | O_CLOEXEC;
  std::string path;
  int fd = -1;
  pending_.clear();
  switch (target_) {
    case Target::None:
      return false;
    case Target::System: {
      const std::string folder = appDir_ + kSystemLogFolderName;
      // EEXIST is accepted: the folder may already be there.
      if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        Fail(errno);
        return false;
      }
      // The name records the moment of opening; SettleFile renames the file to the moment it is
      // finished.
      path = folder + "/" + SystemLogFileName(clock_.Now());
      fd = ::open(path.c_str(), kWrite | O_CREAT | O_TRUNC, 0666);
      break;
    }
    case Target::CustomerReplace:
      path = customerPath_;
      fd = ::open(path.c_str(), kWrite | O_CREAT | O_TRUNC, 0666);
      break;
    case Target::CustomerAppend:
      path = customerPath_;
      // Created here, or there already: only a file this run creates gets the header.
      fd = ::open(path.c_str(), kWrite | O_APPEND | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        pending_ = std::string(kAppendLogHeader) + kLineEnd;
      } else if (errno == EEXIST) {
        // An existing file is reopened for appending, without the header.
        fd = ::open(path.c_str(), kWrite | O_APPEND);
      }
      break;
  }
  if (fd < 0) {
    Fail(errno);
    return false;
  }
  fd_ = fd;
  openPath_ = path;
  return true;
}

bool ProductionLog::WritePending() {
  while (!pending_.empty()) {
    // write may accept only part of the data; the loop removes what was written and retries the
    // rest.
    const ssize_t put = ::write(fd_, pending_.data(), pending_.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Zero bytes written counts as EIO, so the loop cannot spin.
      Fail(put < 0 ? errno : EIO);
      return false;
    }
    pending_.erase(0, static_cast<size_t>(put));
  }
  return true;
}

void ProductionLog::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openPath_.clear();
}

void ProductionLog::Fail(int error) {
  // The system target gets a fixed message; a customer file's message names the path and the
  // cause.
  if (target_ == Target::System) {
    failure_ = kWriteLogFileError;
  } else {
    failure_ =
        StrPrintf("Cannot write file \"%s\": %s", customerPath_.c_str(), std::strerror(error));
  }
}

void ProductionLog::ReportFailure() {
  // Each failure is shown at most once, until a successful write resets failureShown_.
  if (failure_.empty() || failureShown_) return;
  failureShown_ = true;
  op_.ShowError(failure_);
}

bool ProductionLog::SettleFile() {
  Flush();
  if (target_ == Target::None) return true;
  if (target_ == Target::System && lines_.size() < kSystemLogMinimumLines) return true;

  // Counts as written only if the file is open and every line has reached it.
  bool written = fd_ >= 0 && pending_.empty() && queued_ == lines_.size();
  const std::string path = openPath_;
  // A close error counts only when nothing else failed, since close can report delayed write
  // errors.
  if (fd_ >= 0 && ::close(fd_) != 0 && written) {
    Fail(errno);
    written = false;
  }
  fd_ = -1;
  openPath_.clear();
  if (written && target_ == Target::System) {
    // Named after the moment it is finished: the end of the program, or a new choice of file.
    const std::string final =
        appDir_ + kSystemLogFolderName + "/" + SystemLogFileName(clock_.Now());
    // If the name has not changed, for example when the file is closed within the same second, no
    // rename is needed.
    if (final != path && ::rename(path.c_str(), final.c_str()) != 0) {
      Fail(errno);
      written = false;
    }
  }
  // Makes sure a message exists whenever false is returned.
  if (!written && failure_.empty()) Fail(EIO);
  return written;
}

void ProductionLog::WriteProductionLog() {
  if (finished_) return;
  const bool written = SettleFile();
  // Set even on failure, so the log is finished only once.
  finished_ = true;
  if (written) return;
  op_.ShowError(failure_);
  if (target_ == Target::CustomerAppend) {
    // As the dialog's close does, once more.
    try {
      WriteLogConfig(appDir_, config_);
    } catch (const std::exception& error) {
      op_.ShowError(error.what());
    }
  }
}

}  // namespace tarvek
