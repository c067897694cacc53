/*
 * Reads and writes the log dialog's choices as a short line-based text file. LoadLogConfig opens
 * the file without blocking, accepts only a regular file, reads at most kMaxLogConfigBytes and
 * passes the text to ReadLogConfigText. ReadLogConfigText checks the header line, then gives each
 * line to ReadSettingLine until the end marker. LogConfigText builds the same format back, and
 * WriteLogConfig passes it to WriteWholeFile. Reading never resets `config`, so any field that no
 * line names keeps its earlier value.
 */
#include "station/log_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/file_io.h"

namespace tarvek {

namespace {

constexpr std::string_view kFirstLine = "[ConfigLog]";
constexpr std::string_view kLastLine = "[EndCfg]";
constexpr std::string_view kNamePrefix = "SpcFile=";

// Takes the error code as an argument, so the message reports the saved code even if a later call
// has changed errno.
[[noreturn]] void CannotRead(const std::string& path, int error) {
  throw FileError(StrPrintf("Cannot read file \"%s\": %s", path.c_str(), std::strerror(error)));
}

// The next line of `text`, without its LF or CR LF; `text` moves past it.
std::string_view NextLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // With no LF left, `end` is npos and the whole rest is consumed. Otherwise the text moves past
  // the LF, so "A\r\nB" yields "A" and leaves "B".
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  // Only one CR is dropped, so "A\r\r" yields "A\r", which matches no setting.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A line matching nothing, such as "enlog" in lower case, falls through every branch and changes
// nothing.
void ReadSettingLine(std::string_view line, LogConfig& config) {
  if (line == "EnLog") {
    config.CheckBoxLog = true;
  } else if (line == "DnLog") {
    config.CheckBoxLog = false;
  } else if (line == "System") {
    config.RadioGrpCreat = LogCreation::System;
  } else if (line == "Customer") {
    config.RadioGrpCreat = LogCreation::Customer;
  } else if (line == "CusDef0") {
    config.RadioGrpMod = CustomerLogMode::New;
  } else if (line == "CusDef1") {
    config.RadioGrpMod = CustomerLogMode::Overwrite;
  } else if (line == "CusDef2") {
    config.RadioGrpMod = CustomerLogMode::Append;
  } else if (line.starts_with(kNamePrefix)) {
    // The rest of the line is kept as it stands, spaces included; "SpcFile=" alone sets an empty
    // name.
    config.EditLogName = std::string(line.substr(kNamePrefix.size()));
  }
}

}  // namespace

void ReadLogConfigText(std::string_view text, LogConfig& config) {
  // When the header differs, nothing in `config` is touched.
  if (NextLine(text) != kFirstLine) return;
  while (!text.empty()) {
    const std::string_view line = NextLine(text);
    if (line == kLastLine) return;
    ReadSettingLine(line, config);
  }
}

void LoadLogConfig(const std::string& appDir, LogConfig& config) {
  const std::string path = appDir + kLogConfigFileName;
  // Without blocking: a pipe or a device under the file's name must not hold up the start-up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is not an error. Any other failure to open throws.
    if (errno == ENOENT) return;
    CannotRead(path, errno);
  }
  // The buffer is sized to the cap and reading stops when it is full, so the tail of a longer file
  // is ignored.
  std::string text(kMaxLogConfigBytes, '\0');
  size_t done = 0;
  int error = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    // A directory reports EISDIR and any other non-regular type reports EINVAL; in both cases the
    // read loop is skipped.
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  while (error == 0 && done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    // A read interrupted by a signal is retried without being counted.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  // The descriptor is closed before the throw, and parsing has not started, so `config` stays as
  // it was.
  if (error != 0) CannotRead(path, error);
  // Cuts the unused zero bytes so that they do not become part of the last line.
  text.resize(done);
  ReadLogConfigText(text, config);
}

std::string LogConfigText(const LogConfig& config) {
  std::string text = std::string(kFirstLine) + "\r\n";
  text += config.CheckBoxLog ? "EnLog\r\n" : "DnLog\r\n";
  if (config.RadioGrpCreat == LogCreation::System) {
    text += "System\r\n";
  } else {
    text += "Customer\r\n";
    // The enum cast gives 0, 1 or 2, which are the three CusDef lines the reader accepts. The
    // System branch writes neither mode nor name, so a later read keeps those from before.
    text += "CusDef" + std::to_string(static_cast<int>(config.RadioGrpMod)) + "\r\n";
    text += std::string(kNamePrefix) + config.EditLogName + "\r\n";
  }
  text += std::string(kLastLine) + "\r\n";
  return text;
}

void WriteLogConfig(const std::string& appDir, const LogConfig& config) {
  WriteWholeFile(appDir + kLogConfigFileName, LogConfigText(config));
}

}  // namespace tarvek
