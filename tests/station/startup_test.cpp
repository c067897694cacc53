// The program's start-up, written once in the station for the window, the companion and the
// benchmarks: its steps in the window's order, what a front end draws between them, and the
// production log that it starts for every front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "serial/queued_notification_sink.h"
#include "station/production_log.h"
#include "station/station.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;

// The first line the start-up logs, ahead of the missing-firmware line.
constexpr const char* kGreeting = "Hello ZentroVuzU-MAR User! ------ ";

// A fixed local time for the clock; the system log file names below are built from it and end in
// its hour, minute and second.
std::tm At(int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 2;
  time.tm_mday = 7;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// The expected contents of a log file, with each line ended by CRLF.
std::string FileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Reads in binary mode so the CRLF line ends come back unchanged.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StartUp : public ::testing::Test {
 protected:
  // Device discovery is pointed at folders that do not exist, so no device of the host shows up as
  // a unit.
  StartUp() {
    setup.devices.sysfsRoot = dir.File("no-sysfs");
    setup.devices.devRoot = dir.File("no-dev");
  }

  Station& Make() {
    // The old station is destroyed before the new one is built.
    station.reset();
    station = std::make_unique<Station>(setup);
    return *station;
  }

  // Three units listed; their ports are only opened by the search.
  void ListThreeUnits() {
    // Lists three ports that do not exist as files; the unit counts checked below come from this
    // list.
    dir.Write("ConfigZpg.ini", "; test\n[Connection]\nDEV1=" + dir.File("a") +
                                   "\nDEV2=" + dir.File("b") + "\nDEV3=" + dir.File("c") + "\n");
  }

  // Turns on logging to a customer file at path.
  void ConfigureCustomerLog(const std::string& path) {
    dir.Write(kLogConfigFileName, "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef0\r\nSpcFile=" + path +
                                      "\r\n[EndCfg]\r\n");
  }

  std::vector<std::string> SystemLogFiles() const {
    std::vector<std::string> names;
    // The error_code overload yields an empty list when the folder does not exist.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.path() / kSystemLogFolderName, error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  RecordingOperator op;
  QueuedNotificationSink sink;
  FixedClock clock{At(9, 0, 0)};
  StationSetup setup{.appDir = dir.path().string(),
                     .devices = {},
                     .driverCopyFolder = dir.path().string(),
                     .op = op,
                     .sink = sink,
                     .clock = clock};
  std::unique_ptr<Station> station;
};

TEST_F(StartUp, TheStepsRunInTheWindowsOrderWithTheFrontEndsDrawingBetween) {
  ListThreeUnits();
  dir.Write(kDownloadResultFileName, "Download Success\r\n");
  Station& s = Make();
  // A state that is not the start's: a chip, data, counts.
  ASSERT_TRUE(s.SelectChipByName("XMC1404-F064X0064"));
  s.State().images->FlashImage[0x1000] = 0x12;
  s.State().images->ChipOptionData[0] = 0xC3;
  s.State().link->UnitCount = 7;
  op.log.clear();
  op.messages.clear();

  std::vector<std::string> steps;
  // StartUp calls chipStateReset after resetting the chip state and unitsListed after reading the
  // unit list, and it logs the greeting and the firmware line only after both.
  const bool clean = s.StartUp({
      .commandLine = {"job.pkv", "off"},
      .logMissingFirmware = true,
      .chipStateReset =
          [&] {
            // The state set up above is gone: no chip, one unit, a blank 0xFF flash image, zeroed
            // option data and serial address 0xFFFFFF.
            const StationState& st = s.State();
            const auto& image = st.images->FlashImage;
            steps.push_back("chip reset");
            EXPECT_FALSE(st.chip.ChipSelected);
            EXPECT_EQ(st.link->UnitCount, 1);
            EXPECT_TRUE(
                std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xFF; }));
            EXPECT_EQ(st.images->ChipOptionData[0], 0x00);
            EXPECT_EQ(st.job.SnAddr, 0xFFFFFFu);
          },
      .unitsListed =
          [&] {
            steps.push_back("units listed");
            EXPECT_EQ(s.State().link->UnitCount, 3);
            EXPECT_EQ(s.State().box.entries.size(), 3u);
            // Before the greeting and the firmware file.
            EXPECT_TRUE(op.log.empty());
          },
  });
  EXPECT_TRUE(clean);
  EXPECT_EQ(steps, (std::vector<std::string>{"chip reset", "units listed"}));
  // The download result file left by an earlier run is deleted.
  EXPECT_FALSE(fs::exists(dir.path() / kDownloadResultFileName));
  const std::string missing =
      "文件\"" + dir.path().string() + "/ZentroInfin.FWR\"没有找到，请确认！";
  EXPECT_EQ(op.log, (std::vector<std::string>{kGreeting, missing}));
  EXPECT_EQ(op.messages, (std::vector<std::string>{missing}));
  EXPECT_FALSE(s.State().firmware.FirmwareFilePresent);
  // The command line names the project, and "off" turns on download-only.
  EXPECT_TRUE(s.CmdProjectGiven());
  EXPECT_EQ(s.CmdProjectPath(), "job.pkv");
  EXPECT_TRUE(s.State().units.DownloadOnly);
  // The 50 ms timer runs, and its first tick will search.
  EXPECT_TRUE(s.StartupTimerActive());
}

TEST_F(StartUp, WhatTheFrontEndAsksForAndWhatItLeavesOut) {
  struct Case {
    const char* name;
    bool logMissingFirmware;
    bool searchUnits;
  };
  for (const Case& c : {Case{"the window", true, true}, Case{"a terminal", false, true},
                        Case{"a fixture that lists its units first", false, false}}) {
    op.log.clear();
    op.messages.clear();
    Station& s = Make();
    EXPECT_TRUE(
        s.StartUp({.logMissingFirmware = c.logMissingFirmware, .searchUnits = c.searchUnits}))
        << c.name;
    // The box is there either way; the log has the line only where the box does not say it.
    EXPECT_EQ(op.messages.size(), 1u) << c.name;
    EXPECT_EQ(op.log.size(), c.logMissingFirmware ? 2u : 1u) << c.name;
    EXPECT_EQ(s.StartupTimerActive(), c.searchUnits) << c.name;
    EXPECT_FALSE(s.CmdProjectGiven()) << c.name;
    EXPECT_FALSE(s.State().units.DownloadOnly) << c.name;
  }
}

TEST_F(StartUp, AStepThatFailsIsShownAndTheRestRuns) {
  // TOTDEV is read as a number and "many" is not one; the message shows it upper-cased, so the
  // value is upper-cased before it is parsed.
  dir.Write("ConfigZpg.ini", "; test\n[Connection]\nTOTDEV=many\n");
  dir.Write(kDownloadResultFileName, "Download Success\r\n");
  Station& s = Make();
  int listed = 0;
  // StartUp reports the failure but still lists the units, removes the result file, logs the
  // greeting and starts the timer.
  EXPECT_FALSE(s.StartUp({.unitsListed = [&] { ++listed; }}));
  EXPECT_EQ(listed, 1);
  ASSERT_FALSE(op.messages.empty());
  EXPECT_EQ(op.messages.front(), "'MANY' is not a valid integer value");
  EXPECT_FALSE(fs::exists(dir.path() / kDownloadResultFileName));
  ASSERT_FALSE(op.log.empty());
  EXPECT_EQ(op.log.front(), kGreeting);
  EXPECT_TRUE(s.StartupTimerActive());
}

TEST_F(StartUp, TheProductionLogTakesEveryLineShownFromTheStartOn) {
  const std::string logFile = dir.File("line3.log");
  ConfigureCustomerLog(logFile);
  Station& s = Make();
  // Nothing is kept before the start-up: a station that never starts writes no file.
  op.Log("before");
  EXPECT_FALSE(fs::exists(logFile));

  ASSERT_TRUE(s.StartUp({.logMissingFirmware = false}));
  EXPECT_EQ(s.ProductionLogFile().Config().EditLogName, logFile);
  // The station's own lines and those the front end logs by itself.
  ASSERT_TRUE(s.SelectChipByName("XMC1404-F064X0064"));
  op.Log("the front end's own line");
  op.LogUnit(2, "a unit line");
  // op.log[0] is the line logged before StartUp, and every later line is expected in the file.
  std::vector<std::string> shown(op.log.begin() + 1, op.log.end());
  EXPECT_EQ(ReadText(logFile), FileText(shown));

  // ShutDown leaves the file as it was, and lines after it are not added; with a customer file, no
  // system log file is written.
  s.ShutDown();
  EXPECT_EQ(ReadText(logFile), FileText(shown));
  // The run is over for the production log: later lines are not written.
  op.Log("after");
  EXPECT_EQ(ReadText(logFile), FileText(shown));
  EXPECT_TRUE(SystemLogFiles().empty());
}

TEST_F(StartUp, WithoutAConfigurationTheSystemsFileIsNamedAtTheEnd) {
  Station& s = Make();
  ASSERT_TRUE(s.StartUp({.logMissingFirmware = false}));
  ASSERT_TRUE(s.SelectChipByName("XMC1404-F064X0064"));
  // The log must hold at least kSystemLogMinimumLines lines for the checks below.
  ASSERT_GE(op.log.size(), kSystemLogMinimumLines);
  // The system log file is named from the clock at start-up; ShutDown renames it after the
  // shut-down time and holds every line shown.
  EXPECT_EQ(SystemLogFiles(), std::vector<std::string>{"GenKOR_2024_3_7_09_00_00.log"});
  clock.Set(At(17, 30, 5));
  s.ShutDown();
  ASSERT_EQ(SystemLogFiles(), std::vector<std::string>{"GenKOR_2024_3_7_17_30_05.log"});
  EXPECT_EQ(ReadText((dir.path() / kSystemLogFolderName / "GenKOR_2024_3_7_17_30_05.log").string()),
            FileText(op.log));
}

TEST_F(StartUp, ANewChoiceOfFileFinishesTheEarlierOne) {
  Station& s = Make();
  ASSERT_TRUE(s.StartUp({.logMissingFirmware = false}));
  const std::string logFile = dir.File("chosen.log");
  LogConfig config;
  config.RadioGrpCreat = LogCreation::Customer;
  config.EditLogName = logFile;
  // Choosing a customer file after the start-up writes the whole run into it, lines from before
  // the choice included.
  s.ConfigureProductionLog(config);
  op.Log("after the dialog");
  // The customer's new file starts with every line of the run.
  EXPECT_EQ(ReadText(logFile), FileText(op.log));
}

TEST_F(StartUp, AnUnreadableConfigurationIsShownAndTheSystemsFileIsKept) {
  // A folder where the configuration file should be makes it unreadable; the start-up reports
  // this, naming the file, and keeps the default configuration.
  fs::create_directory(dir.path() / kLogConfigFileName);
  Station& s = Make();
  EXPECT_FALSE(s.StartUp({.logMissingFirmware = false}));
  ASSERT_FALSE(op.messages.empty());
  EXPECT_NE(op.messages.front().find(kLogConfigFileName), std::string::npos) << op.messages.front();
  EXPECT_EQ(s.ProductionLogFile().Config(), LogConfig{});
}

TEST_F(StartUp, AFailedWriteIsReportedByTheTickNotFromInsideALogLine) {
  // The folder does not exist, so every write to the customer file fails.
  const std::string logFile = dir.File("no-such-folder/line.log");
  ConfigureCustomerLog(logFile);
  Station& s = Make();
  ASSERT_TRUE(s.StartUp({.logMissingFirmware = false}));
  const size_t before = op.messages.size();
  op.Log("a line that cannot be written");
  // Logging the line adds no message; the next Tick reports the failure once, naming the file.
  EXPECT_EQ(op.messages.size(), before);
  s.Tick();
  ASSERT_EQ(op.messages.size(), before + 1);
  EXPECT_NE(op.messages.back().find(logFile), std::string::npos) << op.messages.back();
  // Once until a write succeeds again.
  s.Tick();
  EXPECT_EQ(op.messages.size(), before + 1);
}

}  // namespace
}  // namespace tarvek::testing
