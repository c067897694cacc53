// The station without units: the start-up timer, the commands' preconditions and messages, and
// the job's load problems.
#include "station/station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/clock.h"
#include "core/str_printf.h"
#include "link/commands.h"
#include "serial/queued_notification_sink.h"
#include "station/project_job.h"
#include "tests/serial/pseudo_terminal.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// The chip most tests select; the refusal texts below show its flash as 0x10001000-0x10010fff.
constexpr const char* kChip = "XMC1404-F064X0064";

// Every test builds stations from one setup: the temp folder as application and driver-copy
// folder, a recording operator, a queued sink and a fixed clock.
class StationTest : public ::testing::Test {
 protected:
  // Both roots name paths inside the temp folder that are never created.
  StationTest() {
    // No adapters: the fake device tree is empty.
    setup.devices.sysfsRoot = dir.File("no-sysfs");
    setup.devices.devRoot = dir.File("no-dev");
  }

  // Each call destroys the previous station and builds a new one from the same setup, so a
  // reference it returned is good only until the next call; Ticks always drives the newest
  // station.
  Station& Make() {
    station = std::make_unique<Station>(setup);
    return *station;
  }

  // Writes a dummy driver with 512 bytes of code and five routines into KorvatDRVs, creating the
  // folder first; tests call it before selecting a chip that needs a driver.
  void WriteDriver() {
    DriverFileContent content;
    content.code = DummyDriverCode(512);
    content.routines = {{{64, 100}, {164, 96}, {260, 100}, {360, 100}, {460, 100}}};
    std::filesystem::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(content));
  }

  void Ticks(int count) {
    for (int i = 0; i < count; ++i) station->Tick();
  }

  TempDir dir;
  RecordingOperator op;
  QueuedNotificationSink sink;
  FixedClock clock;
  StationSetup setup{.appDir = dir.path().string(),
                     .devices = {},
                     .driverCopyFolder = dir.path().string(),
                     .op = op,
                     .sink = sink,
                     .clock = clock};
  std::unique_ptr<Station> station;
};

// Four ticks leave the timer running and the fifth fires it. With no unit listed in the connection
// settings it searches once, stops, and counts as settled without an error.
TEST_F(StationTest, WithNoUnitListedTheStartUpTimerSearchesOnceAndStops) {
  Station& s = Make();
  s.LoadConnectionSettings();
  EXPECT_EQ(s.State().link->UnitCount, 0);
  s.StartStartupTimer();
  EXPECT_TRUE(s.StartupTimerActive());
  Ticks(4);
  EXPECT_TRUE(s.StartupTimerActive());  // the 50 ms timer has not ticked yet
  Ticks(1);
  EXPECT_FALSE(s.StartupTimerActive());
  EXPECT_TRUE(s.StartupSearchSettled(0));
  EXPECT_TRUE(s.SearchError().empty());
}

// The listed port path does not exist. The error goes to unit 1's log with the system's reason
// appended, PortsNotOpened keeps the text without it, and no message box is shown.
TEST_F(StationTest, APortThatDoesNotOpenIsLoggedAndTheSearchEndsWithItsCount) {
  dir.Write("ConfigZpg.ini", "; test\n[Connection]\nDEV1=" + dir.File("no-such-port") + "\n");
  Station& s = Make();
  s.StartStartupTimer();
  Ticks(5);
  EXPECT_EQ(op.unitLog[0],
            (std::vector<std::string>{"Error opening serial port:" + dir.File("no-such-port") +
                                      " (No such file or directory)"}));
  ASSERT_EQ(s.PortsNotOpened().size(), 1u);
  EXPECT_EQ(s.PortsNotOpened()[0].message, "Error opening serial port:" + dir.File("no-such-port"));
  EXPECT_TRUE(op.messages.empty());
  EXPECT_TRUE(s.SearchError().empty());
  EXPECT_EQ(op.deviceInfo, "Searching Devices............");
  // Nothing to probe and nothing to wait for: the panel does not stay on its searching text.
  for (int tick = 0; tick < 100 && op.deviceInfo == "Searching Devices............"; ++tick) {
    station->Tick();
  }
  // The panel then reports that no device was found, 0 of the 1 listed.
  EXPECT_EQ(op.deviceInfo, "未找到设备！  (找到 0/1)");
  EXPECT_TRUE(s.StartupSearchSettled(300));
  EXPECT_TRUE(s.StartupTimerActive());  // the configured unit is still missing
}

// Each case gives a command, whether a chip is selected first, and the one message expected.
// Without a chip the chip message comes first; with a chip but no file, commands that need data
// ask for a file; the reading commands ask for a connected device.
TEST_F(StationTest, CommandsRefuseWithTheirMessagesAndStartNothing) {
  WriteDriver();
  struct Case {
    UnitCommand command;
    bool selectChip;
    const char* message;
  };
  const Case cases[] = {
      {UnitCommand::AutoProgram, false, "请先选择芯片型号！"},
      {UnitCommand::BlankCheck, false, "请先选择芯片型号！"},
      {UnitCommand::ReadMain, false, "请先选择芯片型号！"},
      {UnitCommand::ReadChipInfo, false, "请先选择芯片型号！"},
      {UnitCommand::Download, true, "请先加载目标文件！"},
      {UnitCommand::AutoProgram, true, "请先加载目标文件！"},
      {UnitCommand::Program, true, "请先加载目标文件！"},
      {UnitCommand::Verify, true, "请先加载目标文件！"},
      {UnitCommand::WriteEep, true, "请先加载目标文件！"},
      {UnitCommand::ReadMain, true, "请连接好设备！"},
      {UnitCommand::ReadEep, true, "请连接好设备！"},
      {UnitCommand::ReadBmi, true, "请连接好设备！"},
      {UnitCommand::ReadChecksum, true, "请连接好设备！"},
      {UnitCommand::ReadChipInfo, true, "请连接好设备！"},
      {UnitCommand::ReadAddress, true, "请连接好设备！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    Station& s = Make();
    if (c.selectChip) {
      ASSERT_TRUE(s.SelectChipByName(kChip));
    }
    // Cleared after the selection, so only the command's own message is compared.
    op.messages.clear();
    EXPECT_FALSE(s.RunCommand(c.command));
    EXPECT_EQ(op.messages, (std::vector<std::string>{c.message}));
    EXPECT_FALSE(s.AnyRunning());
  }
}

// BlankCheck, Erase and WriteBmi need no loaded data, so with a chip selected each returns true
// with no unit connected and posts no message.
TEST_F(StationTest, CommandsWithoutDataStartWhereNoUnitIsConnectedSilently) {
  WriteDriver();
  Station& s = Make();
  ASSERT_TRUE(s.SelectChipByName(kChip));
  op.messages.clear();
  op.log.clear();
  for (const auto command : {UnitCommand::BlankCheck, UnitCommand::Erase, UnitCommand::WriteBmi}) {
    EXPECT_TRUE(s.RunCommand(command));
  }
  EXPECT_TRUE(op.messages.empty());
  // Each of them writes its blank line, and nothing else happens.
  EXPECT_EQ(op.log, (std::vector<std::string>{"", "", ""}));
}

// The address field is parsed even for BlankCheck, which writes no number. The conversion error is
// the command's only message, and the command returns false.
TEST_F(StationTest, ANumberThatIsNoNumberStopsTheCommandWithTheConversionError) {
  WriteDriver();
  Station& s = Make();
  ASSERT_TRUE(s.SelectChipByName(kChip));
  s.State().controls.snAddrText = "0xZZ";
  op.messages.clear();
  EXPECT_FALSE(s.RunCommand(UnitCommand::BlankCheck));
  EXPECT_EQ(op.messages, (std::vector<std::string>{"'0xZZ' is not a valid integer value"}));
}

TEST_F(StationTest, SerialNumbersAreCheckedBeforeAnyUnitStarts) {
  WriteDriver();
  Station& s = Make();
  JobControls& c = s.State().controls;
  c.serialNumbers = c.pcSerialNumbers = true;
  c.snValueText = "xyz";
  // The number is read before the chip is looked at.
  op.messages.clear();
  EXPECT_FALSE(s.RunCommand(UnitCommand::AutoProgram));
  EXPECT_EQ(op.messages, (std::vector<std::string>{"'xyz' is not a valid integer value"}));

  // good.hex puts 4 bytes at 0x10001000: the extended address record sets the upper half to 0x1000
  // and the data record sits at offset 0x1000.
  ASSERT_TRUE(s.SelectChipByName(kChip));
  dir.Write("good.hex", ":020000041000EA\n:0410000001020304E2\n:00000001FF\n");
  ASSERT_TRUE(s.LoadObjectFile(dir.File("good.hex")));
  c.snValueText = "5";
  struct Case {
    UnitCommand command;
    bool online;
    const char* address;
    const char* refusal;  // none when the command starts
  };
  // Each case places a 32-bit number, four bytes. On-line it must fit in the programmed data's
  // range: at 0x100013FC its last byte is 0x100013FF, the range's end, while at 0x100013FD it
  // would reach 0x10001400. Off-line the bound is the chip's flash, so 0x10010FFC ends exactly at
  // 0x10010FFF.
  const Case cases[] = {
      {UnitCommand::Program, true, "0x0000FFF0",
       "序列号地址0x0000fff0超出编程数据范围(0x10001000-0x100013ff)，操作未执行！"},
      {UnitCommand::AutoProgram, true, "0x100013FD",
       "序列号地址0x100013fd超出编程数据范围(0x10001000-0x100013ff)，操作未执行！"},
      {UnitCommand::AutoProgram, true, "0x100013FC", nullptr},
      // Off-line the units write the number wherever it lies in the flash.
      {UnitCommand::Download, false, "0x0000FFF0",
       "序列号地址0x0000fff0超出芯片Flash地址范围(0x10001000-0x10010fff)，操作未执行！"},
      {UnitCommand::Download, false, "0x10010FFC", nullptr},
      // On-line numbering is Auto Program's and Program's alone.
      {UnitCommand::Verify, true, "0x0000FFF0", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.address);
    c.pcSerialNumbers = k.online;
    c.snAddrText = k.address;
    op.messages.clear();
    // A command starts exactly when no refusal is expected, and a command that starts posts no
    // message.
    EXPECT_EQ(s.RunCommand(k.command), k.refusal == nullptr);
    EXPECT_EQ(op.messages,
              k.refusal ? std::vector<std::string>{k.refusal} : std::vector<std::string>{});
  }
  // No unit was connected: no number was handed out.
  EXPECT_EQ(c.snValueText, "5");
  EXPECT_TRUE(op.serialNumbersShown.empty());
}

// JobProblems counts only the problems of the job's loads: Load more adds to the count, a new Load
// resets it, and a command's refusal is not counted.
TEST_F(StationTest, LoadProblemsAreCountedFromTheLastLoad) {
  WriteDriver();
  Station& s = Make();
  ASSERT_TRUE(s.SelectChipByName(kChip));
  EXPECT_EQ(s.JobProblems(), 0);
  dir.Write("good.hex", ":020000041000EA\n:0410000001020304E2\n:00000001FF\n");
  // bad.hex differs from good.hex only in the data record's checksum. The record bytes 04 10 00 00
  // 01 02 03 04 sum to 0x1E, so the right checksum is 0x100 - 0x1E = 0xE2, not FF.
  dir.Write("bad.hex", ":020000041000EA\n:0410000001020304FF\n:00000001FF\n");

  EXPECT_TRUE(s.LoadObjectFile(dir.File("good.hex")));
  EXPECT_EQ(s.JobProblems(), 0);
  EXPECT_TRUE(s.LoadMoreObjectFile(dir.File("bad.hex")));
  EXPECT_EQ(s.JobProblems(), 1);
  // A new Load starts a new job.
  EXPECT_TRUE(s.LoadObjectFile(dir.File("good.hex")));
  EXPECT_EQ(s.JobProblems(), 0);
  // Messages outside a load (a command's precondition) are no load problem.
  op.messages.clear();
  // Forcing the loaded flag off makes Program refuse with its message, and that message must not
  // count as a load problem.
  s.State().chip.ObjFileLoaded = false;
  EXPECT_FALSE(s.RunCommand(UnitCommand::Program));
  EXPECT_EQ(s.JobProblems(), 0);
}

// Selecting a chip with no driver file in place counts one problem. Once the driver is written,
// selecting a chip it serves clears the count and leaves TstD.x in the driver-copy folder.
TEST_F(StationTest, AChipWithoutItsDriverIsAProblemOfTheJob) {
  Station& s = Make();
  ASSERT_TRUE(s.SelectChipByName(kChip));
  EXPECT_EQ(s.JobProblems(), 1);
  WriteDriver();
  ASSERT_TRUE(s.SelectChipByName("XMC1100-T016F0064"));
  EXPECT_EQ(s.JobProblems(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "TstD.x"));
}

// A smaller chip keeps the loaded images, as ever, but says which of their bytes it will never
// program, and the job counts as one that did not load cleanly until data is loaded anew.
TEST_F(StationTest, AChipChangeWarnsOfLoadedDataPastTheNewChipsFlash) {
  WriteDriver();
  Station& s = Make();
  ASSERT_TRUE(s.SelectChipByName("XMC1302-Q040X0200"));
  // Builds an Intel HEX image record by record. Each data record's checksum is the two's
  // complement of the low byte of the sum of its count (16), both address bytes, type 0 and the
  // data.
  std::string hex = ":020000041000EA\n";
  // 150 KB from the flash start, no byte blank; the last record lies past the 64 KB chip's end.
  for (uint32_t at = 0; at < 150 * 1024; at += 16) {
    const uint32_t address = 0x10001000 + at;
    // Crossing a 64 KB boundary needs a new extended linear address record. At at=0xF000 the
    // address is 0x10010000, so high is 0x1001 and the checksum is (0x100 - (2 + 4 + 0x10 + 0x01))
    // & 0xFF = 0xE9.
    if ((address & 0xFFFF) == 0 && at != 0) {
      const auto high = static_cast<uint16_t>(address >> 16);
      hex += StrPrintf(":02000004%04X%02X\n", high,
                       (0x100 - ((2 + 4 + (high >> 8) + (high & 0xFF)) & 0xFF)) & 0xFF);
    }
    unsigned sum = 16 + ((address >> 8) & 0xFF) + (address & 0xFF);
    hex += StrPrintf(":10%04X00", address & 0xFFFF);
    for (uint32_t i = 0; i < 16; ++i) {
      // The values run 0..250, so no byte is 0xFF.
      const auto byte = static_cast<uint8_t>((at + i) % 251);
      sum += byte;
      hex += StrPrintf("%02X", byte);
    }
    hex += StrPrintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  dir.Write("job.hex", hex + ":00000001FF\n");
  ASSERT_TRUE(s.LoadObjectFile(dir.File("job.hex")));
  ASSERT_EQ(s.JobProblems(), 0);
  ASSERT_TRUE(op.loadWarnings.empty());

  // The image ends at 0x10001000 + 150*1024 - 1 = 0x100267FF and the chip's flash ends at
  // 0x10010FFF, so 0x10011000-0x100267FF lies outside: 0x15800, which is 88064 bytes.
  const std::string dropped =
      "更换芯片后，地址 0x10011000-0x100267ff 的88064字节数据超出芯片Flash的地址空间，不会被编程！";
  struct Step {
    const char* chip;
    std::vector<std::string> warnings;
    int problems;
  };
  // The loaded image is kept across chip changes, so changing to the smaller chip warns and counts
  // one problem, changing back clears both, and changing again repeats the warning.
  const Step steps[] = {
      {kChip, {dropped}, 1},
      // The data is all there again: nothing is dropped.
      {"XMC1302-Q040X0200", {}, 0},
      {kChip, {dropped}, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.chip);
    op.loadWarnings.clear();
    ASSERT_TRUE(s.SelectChipByName(step.chip));
    EXPECT_EQ(op.loadWarnings, step.warnings);
    EXPECT_EQ(s.JobProblems(), step.problems);
  }
  EXPECT_EQ(op.log.back(), dropped);  // in the log, below the new memory map

  // Load more keeps the job and its problem; a new Load starts a new job.
  dir.Write("small.hex", ":020000041000EA\n:0410000001020304E2\n:00000001FF\n");
  EXPECT_TRUE(s.LoadMoreObjectFile(dir.File("small.hex")));
  EXPECT_EQ(s.JobProblems(), 1);
  EXPECT_TRUE(s.LoadObjectFile(dir.File("small.hex")));
  EXPECT_EQ(s.JobProblems(), 0);

  // A project replaces the job: what an earlier job left beyond the project's chip is none of it.
  {
    // A separate station with its own operator saves a project of the smaller chip holding only
    // small.hex, so its messages stay out of op.
    RecordingOperator writerOp;
    Station writer(StationSetup{.appDir = setup.appDir,
                                .devices = setup.devices,
                                .driverCopyFolder = setup.driverCopyFolder,
                                .op = writerOp,
                                .sink = sink,
                                .clock = clock});
    ASSERT_TRUE(writer.SelectChipByName(kChip));
    ASSERT_TRUE(writer.LoadObjectFile(dir.File("small.hex")));
    ASSERT_TRUE(SaveProjectFile(writer, dir.File("small.pkv")));
  }
  // The main station first gets the larger chip and the 150 KB image, which the project's load
  // must replace without a warning.
  ASSERT_TRUE(s.SelectChipByName("XMC1302-Q040X0200"));
  ASSERT_TRUE(s.LoadObjectFile(dir.File("job.hex")));
  op.loadWarnings.clear();
  ASSERT_EQ(LoadProjectFile(s, dir.File("small.pkv")), kProjectLoaded);
  EXPECT_EQ(s.State().chip.ChipName, kChip);
  EXPECT_TRUE(op.loadWarnings.empty());
  EXPECT_EQ(s.JobProblems(), 0);
}

// The first parameter names the project. A second one equal to "OFF" in any letter case makes the
// run download-only, while "OFFLINE" does not.
TEST_F(StationTest, TheCommandLineNamesTheProjectAndOffMakesADownloadOnlyRun) {
  struct Case {
    std::vector<std::string> parameters;
    bool given;
    bool downloadOnly;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"job.pkv"}, true, false},
      {{"job.pkv", "OFF"}, true, true},
      {{"job.pkv", "off"}, true, true},
      {{"job.pkv", "Off"}, true, true},
      {{"job.pkv", "OFFLINE"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters.size());
    Station& s = Make();
    s.SetCommandLine(c.parameters);
    EXPECT_EQ(s.CmdProjectGiven(), c.given);
    EXPECT_EQ(s.State().units.DownloadOnly, c.downloadOnly);
    if (c.given) {
      EXPECT_EQ(s.CmdProjectPath(), "job.pkv");
    }
  }
}

// After five ticks of the start-up search, the missing project is reported both as a message and
// as the last log line. The load callback is never called, and the timer stops.
TEST_F(StationTest, AMissingCommandLineProjectIsReportedWhenTheSearchIsOver) {
  Station& s = Make();
  s.LoadConnectionSettings();
  bool loaded = false;
  // The callback records whether the station ever asked for a project to be loaded.
  s.OnLoadProject([&](const std::string&) { return loaded = true; });
  s.SetCommandLine({dir.File("missing.pkv")});
  s.StartStartupTimer();
  Ticks(5);
  const std::string text = "文件" + dir.File("missing.pkv") + "没有找到！";
  EXPECT_EQ(op.messages, (std::vector<std::string>{text}));
  EXPECT_EQ(op.log.back(), text);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(s.StartupTimerActive());
}

// A project saved with serial numbers at an address below the flash is run with "OFF". The
// start-up ends in the same refusal the Download button gives, and no result file appears even
// after more ticks.
TEST_F(StationTest, TheCommandLineDownloadRefusesASerialNumberOutsideTheFlashAsTheButtonDoes) {
  {
    Station& maker = Make();
    WriteDriver();
    ASSERT_TRUE(maker.SelectChipByName("XMC1404-F064X0064"));
    ASSERT_TRUE(maker.LoadObjectFile(
        dir.Write("app.hex", ":020000041000EA\n:0400000001020304F2\n:00000001FF\n")));
    maker.State().controls.serialNumbers = true;
    maker.State().controls.snAddrText = "0x0000FFF0";  // below the flash at 0x10001000
    ASSERT_TRUE(SaveProjectFile(maker, dir.File("job.pkv")));
  }
  Station& s = Make();
  s.SetCommandLine({dir.File("job.pkv"), "OFF"});
  op.messages.clear();
  s.StartStartupTimer();
  Ticks(10);
  ASSERT_FALSE(s.StartupTimerActive());
  const std::string refusal =
      "序列号地址0x0000fff0超出芯片Flash地址范围(0x10001000-0x10010fff)，操作未执行！";
  EXPECT_EQ(op.messages, (std::vector<std::string>{refusal}));
  EXPECT_EQ(op.log.back(), refusal);
  Ticks(10);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ResDW.Txt"));
}

// The result file waits until DownloadDoneCount reaches FoundCount. With 2 of 3 done nothing is
// written; at 3 of 3, "Download Success" with CR LF is written and the done callback runs once.
TEST_F(StationTest, ADownloadOnlyRunWritesItsResultOnceEveryFoundUnitHasTheJob) {
  Station& s = Make();
  int ended = 0;
  s.OnDownloadOnlyDone([&] { ++ended; });
  s.SetCommandLine({"job.pkv", "OFF"});
  OperationState& units = s.State().units;
  units.FoundCount = 3;
  units.DownloadDoneCount = 2;
  Ticks(3);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ResDW.Txt"));
  units.DownloadDoneCount = 3;
  Ticks(3);
  EXPECT_EQ(dir.Read("ResDW.Txt"), "Download Success\r\n");
  EXPECT_EQ(ended, 1);

  // A run without the command line's "OFF" (the companion's --no-start) writes nothing.
  std::filesystem::remove(dir.path() / "ResDW.Txt");
  Station& other = Make();
  other.State().units.DownloadOnly = true;
  other.State().units.FoundCount = other.State().units.DownloadDoneCount = 1;
  Ticks(3);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ResDW.Txt"));

  // A stale result of an earlier run is gone after start-up.
  dir.Write("ResDW.Txt", "Download Success\r\n");
  other.DeleteStaleDownloadResult();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ResDW.Txt"));
}

// Both pseudo-terminals are listed as ports. The off-line start logs its line first, then sends
// each port a frame without searching for units.
TEST_F(StationTest, TheOffLineStartTellsEveryListedPortWithoutASearch) {
  PseudoTerminal first;
  PseudoTerminal second;
  dir.Write("ConfigZpg.ini", "; test\n[Connection]\nDEV1=" + first.PortPath() +
                                 "\nDEV2=" + second.PortPath() + "\n");
  Station& s = Make();
  s.StartOfflineProgrm1Click();
  EXPECT_EQ(op.log.front(), "开始脱机编程......");
  // Each port gets its command 30 ms after it was opened, the next port is opened then.
  Ticks(3);
  Ticks(3);
  for (PseudoTerminal* pty : {&first, &second}) {
    // Each frame starts with 0xC0 and carries the start-offline command code second.
    const std::vector<uint8_t> frame = pty->Read(3);
    EXPECT_EQ(frame[0], 0xC0);
    EXPECT_EQ(frame[1], kCmdStartOffline);
  }
  EXPECT_FALSE(s.State().link->UnitConnected[0]);  // nobody was searched

  // A listed port that does not open stops the command there, with its error.
  dir.Write("ConfigZpg.ini", "; test\n[Connection]\nDEV1=" + dir.File("no-such-port") + "\n");
  op.messages.clear();
  s.StartOfflineProgrm1Click();
  EXPECT_EQ(op.messages,
            (std::vector<std::string>{"Error opening serial port:" + dir.File("no-such-port")}));
}

// The upgrade first needs the firmware file in the application folder, then a connected unit. Each
// refusal is a single message, and nothing is upgraded.
TEST_F(StationTest, TheFirmwareUpgradeCommandSaysWhyItUpgradesNothing) {
  Station& s = Make();
  s.DoFirmwareUpgrade1Click();
  EXPECT_EQ(op.messages, (std::vector<std::string>{"文件\"" + dir.File("ZentroInfin.FWR") +
                                                   "\"没有找到，请确认！"}));
  EXPECT_FALSE(s.State().firmware.FirmwareFilePresent);

  FirmwareFileContent firmware;
  firmware.payload = DummyFirmwarePayload(0x1400);
  WriteBytes(dir.File("ZentroInfin.FWR"), FirmwareFile(firmware));
  op.messages.clear();
  s.DoFirmwareUpgrade1Click();
  EXPECT_EQ(op.messages, (std::vector<std::string>{"No Device is Connected!"}));
  EXPECT_TRUE(s.State().firmware.FirmwareFilePresent);
  EXPECT_FALSE(s.StartupTimerActive());  // nothing was upgraded, so nothing is searched again
}

}  // namespace
}  // namespace tarvek::testing
