// The log configuration file: what the reader takes from a file, the file as written, and the
// round trip through the program's folder.
#include "station/log_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/file_error.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// Builds the expected result of a customer's log file with the given mode and name. The log box is
// ticked unless `enabled` says otherwise, and every other field keeps its default.
LogConfig Customer(CustomerLogMode mode, std::string name, bool enabled = true) {
  LogConfig config;
  config.CheckBoxLog = enabled;
  config.RadioGrpCreat = LogCreation::Customer;
  config.RadioGrpMod = mode;
  config.EditLogName = std::move(name);
  return config;
}

// A default configuration with only the log box unticked. This is what a file whose sole
// recognised line is DnLog reads as.
LogConfig Disabled() {
  LogConfig config;
  config.CheckBoxLog = false;
  return config;
}

struct ReadCase {
  const char* name;
  std::string text;
  LogConfig expected;
};

class LogConfigReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each case reads onto a default configuration, so any field no recognised line sets must keep its
// default.
TEST_P(LogConfigReadTest, TakesTheRecognisedLines) {
  LogConfig config;
  ReadLogConfigText(GetParam().text, config);
  EXPECT_EQ(config, GetParam().expected);
}

// Lines may end in CRLF or LF alone, and a last line without an end still counts. EnLog and DnLog
// set the box, and CusDef0, CusDef1 and CusDef2 give New, Overwrite and Append. Nothing is taken
// unless the very first line is exactly "[ConfigLog]", and reading stops at "[EndCfg]". Matching
// is case-sensitive and covers the whole line. The name is everything after "SpcFile=", taken as
// it stands.
INSTANTIATE_TEST_SUITE_P(
    Files, LogConfigReadTest,
    ::testing::Values(
        ReadCase{"AsWritten",
                 "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=/srv/line3.log\r\n"
                 "[EndCfg]\r\n",
                 Customer(CustomerLogMode::Append, "/srv/line3.log")},
        ReadCase{"LineFeedsOnly", "[ConfigLog]\nDnLog\nCustomer\nCusDef1\nSpcFile=a.txt\n",
                 Customer(CustomerLogMode::Overwrite, "a.txt", false)},
        ReadCase{"EmptyName", "[ConfigLog]\r\nCustomer\r\nSpcFile=\r\n[EndCfg]\r\n",
                 Customer(CustomerLogMode::New, "")},
        ReadCase{"NameKeepsBlanksAndEquals", "[ConfigLog]\nCustomer\nSpcFile= a=b .log \n",
                 Customer(CustomerLogMode::New, " a=b .log ")},
        ReadCase{"LaterLineWins", "[ConfigLog]\nDnLog\nCustomer\nSystem\nEnLog\nCusDef2\n",
                 [] {
                   LogConfig config;
                   config.RadioGrpMod = CustomerLogMode::Append;
                   return config;
                 }()},
        ReadCase{"NothingAfterTheEndLine", "[ConfigLog]\r\n[EndCfg]\r\nDnLog\r\nCustomer\r\n",
                 LogConfig{}},
        ReadCase{"OtherFirstLineIgnoresTheFile", "[configlog]\r\nDnLog\r\n", LogConfig{}},
        ReadCase{"FirstLineMustBeFirst", "\r\n[ConfigLog]\r\nDnLog\r\n", LogConfig{}},
        ReadCase{"CaseCountsAndLinesAreWhole",
                 "[ConfigLog]\ndnlog\nDnLog \ncustomer\nCusDef3\nspcfile=x\n SpcFile=y\n",
                 LogConfig{}},
        ReadCase{"UnknownLinesSkipped", "[ConfigLog]\n; note\nColour=red\nDnLog\n", Disabled()},
        ReadCase{"Empty", "", LogConfig{}}, ReadCase{"NoLineEndAtAll", "[ConfigLog]", LogConfig{}},
        ReadCase{"LastLineWithoutEnd", "[ConfigLog]\nDnLog", Disabled()}),
    [](const auto& row) { return std::string(row.param.name); });

// The text is always written with CRLF line ends. The log box becomes EnLog or DnLog, and only the
// customer's log adds the CusDef and SpcFile lines.
TEST(LogConfigText, AsTheDialogWritesIt) {
  EXPECT_EQ(LogConfigText(Customer(CustomerLogMode::Append, "D:/logs/line3.log")),
            "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=D:/logs/line3.log\r\n"
            "[EndCfg]\r\n");
  EXPECT_EQ(LogConfigText(Customer(CustomerLogMode::New, "", false)),
            "[ConfigLog]\r\nDnLog\r\nCustomer\r\nCusDef0\r\nSpcFile=\r\n[EndCfg]\r\n");
  // The system's file needs no name: the customer's lines are left out.
  LogConfig system;
  system.EditLogName = "kept only while the program runs.log";
  EXPECT_EQ(LogConfigText(system), "[ConfigLog]\r\nEnLog\r\nSystem\r\n[EndCfg]\r\n");
}

// Each configuration is written, then read back onto one that differs from it, so each field read
// must come from the file. After the loop the file holds the last configuration written.
TEST(LogConfigFile, RoundTripsThroughTheProgramFolder) {
  TempDir dir;
  const std::string appDir = dir.path().string() + "/";
  for (const LogConfig& written :
       {LogConfig{}, Disabled(), Customer(CustomerLogMode::New, "new.log"),
        Customer(CustomerLogMode::Overwrite, "/tmp/over write.Txt", false),
        Customer(CustomerLogMode::Append, "日志/line 3.log"), Customer(CustomerLogMode::New, "")}) {
    WriteLogConfig(appDir, written);
    // Read onto a configuration that differs in every field.
    LogConfig read = Customer(CustomerLogMode::Overwrite, "other.log", !written.CheckBoxLog);
    if (written.RadioGrpCreat == LogCreation::Customer) read.RadioGrpCreat = LogCreation::System;
    LoadLogConfig(appDir, read);
    LogConfig expected = written;
    // The system's log writes neither mode nor name, so those two fields keep whatever the target
    // held before the read.
    if (written.RadioGrpCreat == LogCreation::System) {
      expected.RadioGrpMod = read.RadioGrpMod;
      expected.EditLogName = read.EditLogName;
    }
    EXPECT_EQ(read, expected) << LogConfigText(written);
  }
  EXPECT_EQ(dir.Read(kLogConfigFileName),
            "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef0\r\nSpcFile=\r\n[EndCfg]\r\n");
}

// A missing file is no error; the configuration is left as it was.
TEST(LogConfigFile, MissingFileKeepsTheConfiguration) {
  TempDir dir;
  LogConfig config = Customer(CustomerLogMode::Append, "x.log");
  LoadLogConfig(dir.path().string() + "/", config);
  EXPECT_EQ(config, Customer(CustomerLogMode::Append, "x.log"));
}

// Both failures throw FileError, and the configuration is unchanged after them.
TEST(LogConfigFile, UnreadableFileIsAnErrorAndKeepsTheConfiguration) {
  TempDir dir;
  const std::string appDir = dir.path().string() + "/";
  LogConfig config = Disabled();
  // A folder, then a pipe nobody writes to: neither is read, and the pipe does not block.
  std::filesystem::create_directory(dir.path() / kLogConfigFileName);
  EXPECT_THROW(LoadLogConfig(appDir, config), FileError);
  std::filesystem::remove(dir.path() / kLogConfigFileName);
  ASSERT_EQ(::mkfifo(dir.File(kLogConfigFileName).c_str(), 0600), 0);
  EXPECT_THROW(LoadLogConfig(appDir, config), FileError);
  EXPECT_EQ(config, Disabled());
}

// The file is read only up to kMaxLogConfigBytes. In the first case 8 bytes of "SpcFile=" and 12
// of the name fall inside the bound, so the name is cut to "end-of-the-b". The Customer line lies
// past the bound and is never seen, which leaves the creation at System. In the second case the
// name line starts at the bound, so the default name stays.
TEST(LogConfigFile, ReadsNoMoreThanItsBound) {
  TempDir dir;
  const std::string appDir = dir.path().string() + "/";
  const std::string head = "[ConfigLog]\nDnLog\n";
  // The name line starts 20 bytes before the bound, then right at it.
  for (const auto& [start, name] :
       {std::pair<size_t, std::string>{kMaxLogConfigBytes - 20, "end-of-the-b"},
        std::pair<size_t, std::string>{kMaxLogConfigBytes, kDefaultCustomerLogName}}) {
    // head is 18 bytes. The filler and its newline bring the text to `start` bytes, so the SpcFile
    // line begins exactly at `start`.
    std::string text = head + std::string(start - head.size() - 1, 'x') + "\n";
    text += "SpcFile=end-of-the-bound.log\nCustomer\n";
    dir.Write(kLogConfigFileName, text);
    LogConfig config;
    LoadLogConfig(appDir, config);
    EXPECT_FALSE(config.CheckBoxLog);
    EXPECT_EQ(config.EditLogName, name) << start;
    EXPECT_EQ(config.RadioGrpCreat, LogCreation::System);
  }
}

// Writing into a folder that does not exist throws rather than creating the folder.
TEST(LogConfigFile, FolderThatCannotBeWrittenIsAnError) {
  TempDir dir;
  EXPECT_THROW(WriteLogConfig(dir.File("no-such-folder") + "/", LogConfig{}), FileError);
}

}  // namespace
}  // namespace tarvek::testing
