// The station with simulated units on their pseudo-terminals (the simulator executable): the find
// button past a port that does not open, the off-line start however the units acknowledge it, and
// the searches after firmware upgrades.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/str_printf.h"
#include "serial/queued_notification_sink.h"
#include "station/project_job.h"
#include "station/station.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

using sim::testing::SimProcess;

constexpr const char* kChip = "XMC1404-F064X0064";

// Intel HEX of `size` bytes from the flash start, none of them blank.
std::string HexImage(size_t size) {
  std::string text = ":020000041000EA\n";
  for (size_t at = 0; at < size; at += 16) {
    const size_t count = std::min<size_t>(16, size - at);
    const auto offset = static_cast<uint16_t>(0x1000 + at);
    unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + (offset & 0xFF);
    text += StrPrintf(":%02zX%04X00", count, offset);
    for (size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<uint8_t>((at + i) % 251);
      sum += byte;
      text += StrPrintf("%02X", byte);
    }
    text += StrPrintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  }
  return text + ":00000001FF\n";
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class StationUnitsTest : public ::testing::Test {
 protected:
  StationUnitsTest() {
    setup.devices.sysfsRoot = dir.File("no-sysfs");
    setup.devices.devRoot = dir.File("no-dev");
  }

  // The simulator writes the connection settings naming its units into the test's folder.
  void StartSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--config-dir", dir.path().string()});
    sim = std::make_unique<SimProcess>(args);
  }

  Station& Make() {
    station = std::make_unique<Station>(setup);
    return *station;
  }

  void WriteDriver() {
    DriverFileContent content;
    content.code = DummyDriverCode(1024);
    content.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
    std::filesystem::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(content));
  }

  void WriteFirmware(const std::string& version) {
    FirmwareFileContent firmware;
    firmware.version = version;
    firmware.payload = DummyFirmwarePayload(6000);
    WriteBytes(dir.File("ZentroInfin.FWR"), FirmwareFile(firmware));
  }

  // Ticks the station every 10 ms and runs the ports' notifications in between, as the window's
  // timer and event loop do, until `done` (false after a generous hang guard).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto nextTick = std::chrono::steady_clock::now();
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) return false;
      if (now >= nextTick) {
        station->Tick();
        nextTick = now + std::chrono::milliseconds(10);
      }
      sink.WaitAndPump(std::chrono::milliseconds(1));
    }
    return true;
  }

  int Count(const std::string& line) const {
    return static_cast<int>(std::count(op.log.begin(), op.log.end(), line));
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
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<Station> station;
};

TEST_F(StationUnitsTest, TheFindButtonReportsAPortThatDoesNotOpenAndSearchesTheUnitsBehindIt) {
  StartSim({"--units", "3"});
  const std::vector<std::string> paths = sim->DevicePaths();
  // Another program holds unit 2's port the way this program holds its own.
  const int holder = ::open(paths[1].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  struct Case {
    std::string port;
    std::string reason;
  };
  for (const Case& c : {Case{dir.File("no-such-port"), "No such file or directory"},
                        Case{paths[1], "in use by another program"}}) {
    SCOPED_TRACE(c.port);
    dir.Write("ConfigZpg.ini", "; units\n[Connection]\nDEV1=" + paths[0] + "\nDEV2=" + c.port +
                                   "\nDEV3=" + paths[2] + "\n");
    op = RecordingOperator{};
    Station& s = Make();
    s.FindDevices();
    EXPECT_EQ(op.unitLog[1], (std::vector<std::string>{"Error opening serial port:" + c.port +
                                                       " (" + c.reason + ")"}));
    ASSERT_TRUE(RunUntil([&] { return op.deviceInfo == "TarvekIFN V1.0  (找到 2/3)"; }))
        << op.deviceInfo;
    EXPECT_TRUE(op.messages.empty());
    ASSERT_EQ(s.PortsNotOpened().size(), 1u);
    EXPECT_EQ(s.PortsNotOpened()[0].unit, 1);
    EXPECT_TRUE(s.State().link->UnitConnected[0]);
    EXPECT_FALSE(s.State().link->UnitConnected[1]);
    EXPECT_TRUE(s.State().link->UnitConnected[2]);

    // The units that were found take the commands.
    WriteDriver();
    ASSERT_TRUE(s.SelectChipByName(kChip));
    ASSERT_TRUE(s.RunCommand(UnitCommand::BlankCheck));
    EXPECT_EQ(s.Started()[0] + s.Started()[1] + s.Started()[2], 2);
    EXPECT_FALSE(s.Started()[1]);
    ASSERT_TRUE(RunUntil([&] { return !s.AnyRunning(); }));
    EXPECT_EQ(op.gauges[0].colour, GaugeColour::Blue);
    EXPECT_EQ(op.gauges[2].colour, GaugeColour::Blue);
    station.reset();
  }
  ::close(holder);
}

// Units acknowledge the off-line start with the command's own code, with 0xFA, or not at all, and
// then report their off-line runs: none of it is a unit that was not found.
TEST_F(StationUnitsTest, AnOffLineStartIsTakenHoweverTheUnitsAcknowledgeIt) {
  WriteDriver();
  dir.Write("job.hex", HexImage(0x1400));
  for (const char* ack : {"echo", "fa", "none"}) {
    SCOPED_TRACE(ack);
    station.reset();
    StartSim({"--units", "2", "--offline-ack", ack, "--insert-every", "200"});
    op = RecordingOperator{};
    Station& s = Make();
    s.FindDevices();
    ASSERT_TRUE(RunUntil([&] { return s.State().units.FoundCount == 2 && !s.AnyRunning(); }));
    ASSERT_TRUE(s.SelectChipByName(kChip));
    ASSERT_TRUE(s.LoadObjectFile(dir.File("job.hex")));
    s.State().units.DownloadOnly = true;  // the menu starts them, not the download
    ASSERT_TRUE(s.RunCommand(UnitCommand::Download));
    ASSERT_TRUE(RunUntil([&] { return !s.AnyRunning(); }));
    ASSERT_EQ(s.State().units.DownloadDoneCount, 2);

    s.StartOfflineProgrm1Click();
    // Each unit's first off-line chip comes after its acknowledgement.
    ASSERT_TRUE(
        RunUntil([&] { return Count("C1 : OK=1, NG=0.") + Count("C2 : OK=1, NG=0.") == 2; }));
    EXPECT_EQ(Count("C1 : 未找到设备！") + Count("C2 : 未找到设备！"), 0);
    EXPECT_NE(op.deviceInfo, "未找到设备！");
  }
}

// Upgrading from the menu in a window started with a project: the units are searched again, and
// the project named on the command line is not downloaded a second time.
TEST_F(StationUnitsTest, TheUpgradeFromTheMenuOnlySearchesAgain) {
  WriteDriver();
  WriteFirmware("V1.0");
  dir.Write("job.hex", HexImage(0x1400));
  {
    RecordingOperator savingOp;
    Station writer(StationSetup{.appDir = setup.appDir,
                                .devices = setup.devices,
                                .driverCopyFolder = setup.driverCopyFolder,
                                .op = savingOp,
                                .sink = sink,
                                .clock = clock});
    ASSERT_TRUE(writer.SelectChipByName(kChip));
    ASSERT_TRUE(writer.LoadObjectFile(dir.File("job.hex")));
    ASSERT_TRUE(SaveProjectFile(writer, dir.File("job.pkv")));
  }
  StartSim({"--units", "2"});
  Station& s = Make();
  ASSERT_TRUE(s.StartUp({.commandLine = {dir.File("job.pkv")}, .logMissingFirmware = false}));
  ASSERT_TRUE(RunUntil([&] { return s.State().units.DownloadDoneCount == 2 && !s.AnyRunning(); }));
  const std::string loaded = "加载 Korvat 工程文件 \"" + dir.File("job.pkv") + "\"！";
  const auto loads = [&] {
    return std::count_if(op.log.begin(), op.log.end(),
                         [&](const std::string& line) { return line.starts_with(loaded); });
  };
  ASSERT_EQ(loads(), 1);

  s.DoFirmwareUpgrade1Click();
  ASSERT_TRUE(RunUntil([&] {
    return Count("C1 : 编程器固件升级成功！") == 1 && Count("C2 : 编程器固件升级成功！") == 1 &&
           !s.StartupTimerActive();
  })) << Lines(op.log);
  EXPECT_EQ(Count("C1 : 找到设备：TarvekIFN V1.0!"), 2);
  EXPECT_EQ(Count("C2 : 找到设备：TarvekIFN V1.0!"), 2);
  EXPECT_EQ(loads(), 1);
  EXPECT_EQ(Count("C1 : 开始下载芯片数据......"), 1);
  EXPECT_EQ(Count("C2 : 开始下载芯片数据......"), 1);
  EXPECT_EQ(s.State().units.DownloadDoneCount, 2);
  EXPECT_FALSE(s.AnyRunning());
}

// A unit that takes longer to restart than the pause before the new search is asked again.
TEST_F(StationUnitsTest, AUnitThatRestartsSlowlyAfterItsUpgradeIsFound) {
  WriteFirmware("V1.1");
  StartSim({"--units", "2", "--version", "1:V1.1", "--version", "2:V1.0", "--upgrade-version",
            "2:V1.1", "--restart-ms", "2:1500"});
  Station& s = Make();
  ASSERT_TRUE(s.StartUp({.logMissingFirmware = false}));
  ASSERT_TRUE(RunUntil([&] { return !s.StartupTimerActive(); }));
  EXPECT_EQ(Count("C2 : 编程器固件升级成功！"), 1);
  EXPECT_EQ(Count("C2 : 找到设备：TarvekIFN V1.1!"), 1);
  EXPECT_EQ(s.State().units.FoundCount, 2);
  EXPECT_FALSE(s.State().units.UnitUpgraded[1]);
  ASSERT_TRUE(RunUntil([&] { return op.deviceInfo.ends_with("(找到 2/2)"); }));
}

}  // namespace
}  // namespace tarvek::testing
