#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvek {

// The log configuration file, in the program's folder.
inline constexpr const char* kLogConfigFileName = "GenLogX.cfg";
inline constexpr const char* kDefaultCustomerLogName = "ZevURIrU.log";
// What the reader takes of the file; the file we write is a few dozen bytes, and no text beyond
// this can be meant for us.
inline constexpr size_t kMaxLogConfigBytes = 64 * 1024;

// RadioGrpCreat: which production log file is written when the program ends.
enum class LogCreation { System = 0, Customer = 1 };
// RadioGrpMod: how the customer's file is written.
enum class CustomerLogMode { New = 0, Overwrite = 1, Append = 2 };

// The log configuration dialog's choices, named after its controls; the defaults are the form's.
struct LogConfig {
  // "生成Log文件": stored and shown only; a production log is written at every exit either way.
  bool CheckBoxLog = true;
  LogCreation RadioGrpCreat = LogCreation::System;
  CustomerLogMode RadioGrpMod = CustomerLogMode::New;
  // The customer's file, as typed (a relative name is taken from the working folder).
  std::string EditLogName = kDefaultCustomerLogName;

  bool operator==(const LogConfig&) const = default;
};

// The text of a configuration file read into `config`: only a file whose first line is exactly
// "[ConfigLog]" counts; its lines up to "[EndCfg]" or the end are compared whole and
// case-sensitively ("EnLog", "DnLog", "System", "Customer", "CusDef0".."CusDef2"), a line
// starting "SpcFile=" gives the customer's file name, anything else is skipped. What no line
// names keeps its value. Lines end with LF or CR LF.
void ReadLogConfigText(std::string_view text, LogConfig& config);

// Reads "GenLogX.cfg" from `appDir` (with its trailing '/') into `config`; a missing file leaves
// it as it is. Only the first kMaxLogConfigBytes are read. Raises FileError when the file exists
// but cannot be read (or is no regular file), leaving `config` untouched.
void LoadLogConfig(const std::string& appDir, LogConfig& config);

// The file as the dialog writes it: "[ConfigLog]", "EnLog" or "DnLog", "System" or "Customer",
// for the customer's file also "CusDef<n>" and "SpcFile=<name>", then "[EndCfg]"; CR LF after
// each line.
std::string LogConfigText(const LogConfig& config);

// Writes the file anew in `appDir`; it replaces the old one only once it is complete. Raises
// FileError when it cannot be written.
void WriteLogConfig(const std::string& appDir, const LogConfig& config);

}  // namespace tarvek
