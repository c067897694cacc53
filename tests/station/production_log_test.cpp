// The production log files: the system's file and the customer's in its three modes, byte for
// byte, while the run goes on (what a killed program leaves) and at its end, and every way a file
// can refuse to be written.
#include "station/production_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm at{};
  at.tm_year = year - 1900;
  at.tm_mon = month - 1;
  at.tm_mday = day;
  at.tm_hour = hour;
  at.tm_min = minute;
  at.tm_sec = second;
  return at;
}

// The i-th line of a run, as the information log shows it; every fifth is the blank line.
std::string RunLine(int run, int i) {
  if (i % 5 == 4) return {};
  return "> 14:0" + std::to_string(run) + ":" + (i < 10 ? "0" : "") + std::to_string(i) +
         " C1 : 编程操作成功！" + std::to_string(i);
}

std::string FileText(int run, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += RunLine(run, i) + "\r\n";
  return text;
}

TEST(SystemLogFileName, DateAndTimeSeparatorsBecomeUnderscores) {
  EXPECT_EQ(SystemLogFileName(At(2024, 3, 7, 14, 5, 9)), "GenKOR_2024_3_7_14_05_09.log");
  EXPECT_EQ(SystemLogFileName(At(1999, 12, 31, 0, 0, 0)), "GenKOR_1999_12_31_00_00_00.log");
  EXPECT_EQ(SystemLogFileName("2024-03-07", "14:05:09"), "GenKOR_2024_03_07_14_05_09.log");
  EXPECT_EQ(SystemLogFileName("07/03/2024", "2:05:09 PM"), "GenKOR_07_03_2024_2_05_09 PM.log");
}

class ProductionLogTest : public ::testing::Test {
 protected:
  std::string AppDir() const { return dir.path().string() + "/"; }

  ProductionLog& Start(const LogConfig& config) {
    log = std::make_unique<ProductionLog>(AppDir(), clock, op);
    log->Configure(config);
    return *log;
  }

  void AddLines(int run, int from, int to) {
    for (int i = from; i < to; ++i) log->AddLine(RunLine(run, i));
  }

  LogConfig CustomerConfig(CustomerLogMode mode, std::string_view name = "line3.log") const {
    LogConfig config;
    config.RadioGrpCreat = LogCreation::Customer;
    config.RadioGrpMod = mode;
    config.EditLogName = name.empty() ? std::string() : dir.File(name);
    return config;
  }

  // The files of the system's folder, by name; empty when there is no folder.
  std::vector<std::string> SystemFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.path() / kSystemLogFolderName, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string SystemFile(const std::string& name) const {
    return dir.Read(std::string(kSystemLogFolderName) + "/" + name);
  }

  TempDir dir;
  FixedClock clock{At(2024, 3, 7, 14, 5, 9)};
  RecordingOperator op;
  std::unique_ptr<ProductionLog> log;
};

TEST_F(ProductionLogTest, SystemLogNeedsMoreThanSixLines) {
  for (int lines : {0, 1, 6, 7, 40}) {
    SCOPED_TRACE(lines);
    fs::remove_all(dir.path() / kSystemLogFolderName);
    Start(LogConfig{});
    AddLines(1, 0, lines);
    log->WriteProductionLog();
    if (lines <= 6) {
      EXPECT_EQ(SystemFiles(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(SystemFiles(), std::vector<std::string>{"GenKOR_2024_3_7_14_05_09.log"});
      EXPECT_EQ(SystemFile("GenKOR_2024_3_7_14_05_09.log"), FileText(1, lines));
    }
    EXPECT_EQ(op.messages, std::vector<std::string>{});
  }
}

TEST_F(ProductionLogTest, SystemLogIsWrittenAsTheLinesComeAndNamedAfterTheEnd) {
  Start(LogConfig{});
  AddLines(1, 0, 6);
  EXPECT_EQ(SystemFiles(), std::vector<std::string>{});
  clock.Set(At(2024, 3, 7, 9, 0, 0));
  AddLines(1, 6, 7);
  // From the seventh line on, the file holds every line logged so far: a killed program leaves it.
  ASSERT_EQ(SystemFiles(), std::vector<std::string>{"GenKOR_2024_3_7_09_00_00.log"});
  EXPECT_EQ(SystemFile("GenKOR_2024_3_7_09_00_00.log"), FileText(1, 7));
  AddLines(1, 7, 12);
  EXPECT_EQ(SystemFile("GenKOR_2024_3_7_09_00_00.log"), FileText(1, 12));

  clock.Set(At(2024, 11, 23, 17, 45, 1));
  log->WriteProductionLog();
  ASSERT_EQ(SystemFiles(), std::vector<std::string>{"GenKOR_2024_11_23_17_45_01.log"});
  EXPECT_EQ(SystemFile("GenKOR_2024_11_23_17_45_01.log"), FileText(1, 12));
  // The end is written once; lines after it are not written.
  log->AddLine("> 17:45:02 late");
  log->WriteProductionLog();
  EXPECT_EQ(SystemFile("GenKOR_2024_11_23_17_45_01.log"), FileText(1, 12));
  EXPECT_EQ(op.messages, std::vector<std::string>{});
}

TEST_F(ProductionLogTest, SystemLogReplacesAFileOfTheSameName) {
  fs::create_directory(dir.path() / kSystemLogFolderName);
  dir.Write(std::string(kSystemLogFolderName) + "/GenKOR_2024_3_7_14_05_09.log",
            std::string(5000, 'o'));
  Start(LogConfig{});
  AddLines(1, 0, 8);
  log->WriteProductionLog();
  EXPECT_EQ(SystemFile("GenKOR_2024_3_7_14_05_09.log"), FileText(1, 8));
}

// New and overwrite alike replace the customer's file, from the run's first line on.
TEST_F(ProductionLogTest, CustomerNewAndOverwriteReplaceTheFile) {
  for (const CustomerLogMode mode : {CustomerLogMode::New, CustomerLogMode::Overwrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    dir.Write("line3.log", "Korvat Log File!\r\nan earlier run's line\r\n");
    Start(CustomerConfig(mode));
    AddLines(1, 0, 1);
    EXPECT_EQ(dir.Read("line3.log"), FileText(1, 1));
    AddLines(1, 1, 3);
    EXPECT_EQ(dir.Read("line3.log"), FileText(1, 3));
    log->WriteProductionLog();
    EXPECT_EQ(dir.Read("line3.log"), FileText(1, 3));
    // A customer's file takes any number of lines, and the system's folder is not made.
    EXPECT_FALSE(fs::exists(dir.path() / kSystemLogFolderName));
  }
  EXPECT_EQ(op.messages, std::vector<std::string>{});
}

TEST_F(ProductionLogTest, CustomerAppendWritesTheHeaderOnlyIntoTheFileItCreates) {
  Start(CustomerConfig(CustomerLogMode::Append));
  AddLines(1, 0, 3);
  EXPECT_EQ(dir.Read("line3.log"), "Korvat Log File!\r\n" + FileText(1, 3));
  log->WriteProductionLog();

  // The next runs find the file and add their lines below, without a second header.
  Start(CustomerConfig(CustomerLogMode::Append));
  AddLines(2, 0, 9);
  log->WriteProductionLog();
  Start(CustomerConfig(CustomerLogMode::Append));
  log->WriteProductionLog();
  EXPECT_EQ(dir.Read("line3.log"), "Korvat Log File!\r\n" + FileText(1, 3) + FileText(2, 9));
  EXPECT_EQ(op.messages, std::vector<std::string>{});

  // A file that is there without the header (even an empty one) gets none.
  for (const std::string& before : {std::string(), std::string("kept\n")}) {
    dir.Write("other.log", before);
    Start(CustomerConfig(CustomerLogMode::Append, "other.log"));
    AddLines(3, 0, 2);
    log->WriteProductionLog();
    EXPECT_EQ(dir.Read("other.log"), before + FileText(3, 2));
  }
}

TEST_F(ProductionLogTest, CustomerWithoutANameWritesNothing) {
  Start(CustomerConfig(CustomerLogMode::Append, ""));
  AddLines(1, 0, 10);
  log->WriteProductionLog();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
  EXPECT_EQ(op.messages, std::vector<std::string>{});
}

// Until the configuration file is read, the form's defaults stand: the system's file.
TEST_F(ProductionLogTest, DefaultsWriteTheSystemLog) {
  log = std::make_unique<ProductionLog>(AppDir(), clock, op);
  AddLines(1, 0, 7);
  log->WriteProductionLog();
  EXPECT_EQ(SystemFiles(), std::vector<std::string>{"GenKOR_2024_3_7_14_05_09.log"});
}

// A new configuration in the middle of a run: its file gets the whole run.
TEST_F(ProductionLogTest, NewConfigurationStartsItsFileWithEveryLine) {
  Start(LogConfig{});
  AddLines(1, 0, 8);
  log->Configure(CustomerConfig(CustomerLogMode::Append));
  EXPECT_EQ(dir.Read("line3.log"), "Korvat Log File!\r\n" + FileText(1, 8));
  // The same file again changes nothing; another file starts over.
  log->Configure(CustomerConfig(CustomerLogMode::Append));
  AddLines(1, 8, 9);
  log->Configure(CustomerConfig(CustomerLogMode::Overwrite, "second.log"));
  AddLines(1, 9, 10);
  log->WriteProductionLog();
  EXPECT_EQ(dir.Read("line3.log"), "Korvat Log File!\r\n" + FileText(1, 9));
  EXPECT_EQ(dir.Read("second.log"), FileText(1, 10));
  // What the system's file got before the change stays.
  ASSERT_EQ(SystemFiles().size(), 1u);
  EXPECT_EQ(SystemFile(SystemFiles()[0]), FileText(1, 8));
}

// A change of file in the middle of a run finishes the earlier one as the end would: the system's
// file leaves its start-up name behind for the name of the change, or is not there at all for six
// lines or fewer; a customer's file keeps every line it got. The run leaves one file per choice.
TEST_F(ProductionLogTest, ANewChoiceFinishesTheEarlierFileAsTheEndWould) {
  struct Case {
    const char* what;
    int linesBeforeChange;
    std::vector<std::string> systemFiles;
  };
  for (const Case& c : {Case{"a system file", 9, {"GenKOR_2024_3_7_10_30_00.log"}},
                        Case{"six lines: no system file", 6, {}}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / kSystemLogFolderName);
    clock.Set(At(2024, 3, 7, 9, 0, 0));
    Start(LogConfig{});
    AddLines(1, 0, c.linesBeforeChange);
    clock.Set(At(2024, 3, 7, 10, 30, 0));
    log->Configure(CustomerConfig(CustomerLogMode::New));
    EXPECT_EQ(SystemFiles(), c.systemFiles);
    if (!c.systemFiles.empty()) {
      EXPECT_EQ(SystemFile(c.systemFiles[0]), FileText(1, c.linesBeforeChange));
    }
    AddLines(1, c.linesBeforeChange, 12);
    EXPECT_EQ(dir.Read("line3.log"), FileText(1, 12));

    // The customer's file is finished whole by the next change, and the end touches neither.
    clock.Set(At(2024, 3, 7, 11, 0, 0));
    log->Configure(CustomerConfig(CustomerLogMode::Overwrite, "second.log"));
    AddLines(1, 12, 13);
    log->WriteProductionLog();
    EXPECT_EQ(dir.Read("line3.log"), FileText(1, 12));
    EXPECT_EQ(dir.Read("second.log"), FileText(1, 13));
    EXPECT_EQ(SystemFiles(), c.systemFiles);
  }
  EXPECT_EQ(op.messages, std::vector<std::string>{});
}

// A system file that cannot be finished at the change is reported then, not dropped silently.
TEST_F(ProductionLogTest, AnEarlierFileThatCannotBeFinishedIsReported) {
  Start(LogConfig{});
  AddLines(1, 0, 8);
  ASSERT_EQ(SystemFiles().size(), 1u);
  // The folder goes: the file cannot take its final name.
  fs::remove_all(dir.path() / kSystemLogFolderName);
  clock.Set(At(2024, 3, 7, 10, 30, 0));
  log->Configure(CustomerConfig(CustomerLogMode::New));
  EXPECT_EQ(op.messages, std::vector<std::string>{"Write Log File error!"});
  EXPECT_EQ(dir.Read("line3.log"), FileText(1, 8));
}

// The system's folder cannot be made (a file has its name): shown once during the run, again at
// the end; nothing is written, nothing else is touched.
TEST_F(ProductionLogTest, SystemFolderThatCannotBeWrittenIsReported) {
  dir.Write(kSystemLogFolderName, "in the way");
  Start(LogConfig{});
  AddLines(1, 0, 6);
  log->ReportFailure();
  EXPECT_EQ(op.messages, std::vector<std::string>{});
  AddLines(1, 6, 7);
  EXPECT_EQ(op.messages, std::vector<std::string>{});  // never from inside AddLine
  log->ReportFailure();
  AddLines(1, 7, 9);
  log->ReportFailure();
  EXPECT_EQ(op.messages, std::vector<std::string>{"Write Log File error!"});
  log->WriteProductionLog();
  EXPECT_EQ(op.messages,
            (std::vector<std::string>{"Write Log File error!", "Write Log File error!"}));
  EXPECT_EQ(dir.Read(kSystemLogFolderName), "in the way");
}

// Lines that did not reach the file are kept and written once it can be written again.
TEST_F(ProductionLogTest, LinesAreKeptUntilTheFileCanBeWritten) {
  dir.Write(kSystemLogFolderName, "in the way");
  Start(LogConfig{});
  AddLines(1, 0, 9);
  log->ReportFailure();
  fs::remove(dir.path() / kSystemLogFolderName);
  AddLines(1, 9, 10);
  ASSERT_EQ(SystemFiles().size(), 1u);
  EXPECT_EQ(SystemFile(SystemFiles()[0]), FileText(1, 10));
  log->ReportFailure();
  log->WriteProductionLog();
  EXPECT_EQ(SystemFile("GenKOR_2024_3_7_14_05_09.log"), FileText(1, 10));
  EXPECT_EQ(op.messages, std::vector<std::string>{"Write Log File error!"});
}

// A customer's file in a folder that does not exist, or on a full device: the file and the reason
// are shown, in every mode (appending too).
TEST_F(ProductionLogTest, CustomerFileThatCannotBeWrittenIsReported) {
  struct Case {
    CustomerLogMode mode;
    std::string path;
    std::string reason;
  };
  const std::string missing = dir.File("no-such-folder/line3.log");
  for (const Case& c : {Case{CustomerLogMode::New, missing, "No such file or directory"},
                        Case{CustomerLogMode::Overwrite, missing, "No such file or directory"},
                        Case{CustomerLogMode::Append, missing, "No such file or directory"},
                        Case{CustomerLogMode::Overwrite, "/dev/full", "No space left on device"},
                        Case{CustomerLogMode::Append, "/dev/full", "No space left on device"}}) {
    SCOPED_TRACE(c.path + " " + std::to_string(static_cast<int>(c.mode)));
    op.messages.clear();
    LogConfig config = CustomerConfig(c.mode);
    config.EditLogName = c.path;
    Start(config);
    AddLines(1, 0, 3);
    log->ReportFailure();
    log->ReportFailure();
    log->WriteProductionLog();
    const std::string shown = "Cannot write file \"" + c.path + "\": " + c.reason;
    EXPECT_EQ(op.messages, (std::vector<std::string>{shown, shown}));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
}

// A failed append at the end writes the configuration file once more, as closing the dialog does.
TEST_F(ProductionLogTest, FailedAppendWritesTheConfigurationAgain) {
  LogConfig config = CustomerConfig(CustomerLogMode::Append);
  config.EditLogName = "/dev/full";
  Start(config);
  AddLines(1, 0, 2);
  log->WriteProductionLog();
  EXPECT_EQ(dir.Read(kLogConfigFileName),
            "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=/dev/full\r\n[EndCfg]\r\n");
  ASSERT_EQ(op.messages.size(), 1u);
}

}  // namespace
}  // namespace tarvek::testing
