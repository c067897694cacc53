// The companion's unit verbs run as a separate process, the way production scripts run it,
// against the simulator executable's units on real pseudo-terminals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/chip_selection.h"
#include "core/str_printf.h"
#include "files/object_loading.h"
#include "station/project_job.h"
#include "station/station_state.h"
#include "tests/cli/child_process.h"
#include "tests/cli/pg_cluster.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

using sim::testing::SimProcess;
using Args = std::vector<std::string>;
using Result = ChildProcess::Result;

// A 64 KB catalogue part, the simulated chips' default flash.
constexpr const char* kChip = "XMC1404-F064X0064";
constexpr size_t kFlashSize = 65536;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lines ending in `tail`: log lines carry the time of day in front.
int CountLines(const std::string& text, const std::string& tail) {
  int count = 0;
  for (const auto& line : Lines(text)) count += line.ends_with(tail) ? 1 : 0;
  return count;
}

int CountContaining(const std::string& text, const std::string& part) {
  int count = 0;
  for (const auto& line : Lines(text)) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

bool HasLine(const std::string& text, const std::string& tail) {
  return CountLines(text, tail) > 0;
}

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(count, '\0');
  for (auto& c : data) c = static_cast<char>(random());
  return data;
}

// The folder the companion is pointed at (and runs in): connection settings, driver, firmware,
// inputs and outputs.
class CliUnits : public ::testing::Test {
 protected:
  // Every chip of the catalogue needs the flash driver: without it no job loads cleanly.
  CliUnits() { WriteDriver(); }

  // Starts the simulator with `args`, writing its connection settings into the folder.
  void StartSim(Args args) {
    args.insert(args.end(), {"--config-dir", dir.path().string()});
    sim = std::make_unique<SimProcess>(args);
  }

  Result Cli(const Args& args) {
    Args argv{TARVEK_CLI_PATH, "--app-dir", dir.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess process(argv, dir.path().string());
    return Checked(process.Finish());
  }

  // A sanitizer build reports into standard error; any report fails the test.
  static Result Checked(Result result) {
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    return result;
  }

  // `data` at the first main-flash address, as an Intel HEX file written by objcopy.
  std::string HexFile(const std::string& name, const std::string& data) {
    dir.Write(name + ".bin", data);
    const std::string command = "cd '" + dir.path().string() +
                                "' && objcopy -I binary -O ihex --change-addresses 0x10001000 " +
                                name + ".bin " + name + ".hex";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return name + ".hex";
  }

  void WriteDriver() {
    DriverFileContent content;
    content.code = DummyDriverCode(1024);
    content.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
    std::filesystem::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(content));
  }

  void WriteConnectionFile(const std::vector<std::string>& ports) {
    std::string text = "; units of the test\n[Connection]\n";
    for (size_t i = 0; i < ports.size(); ++i)
      text += StrPrintf("DEV%zu=%s\n", i + 1, ports[i].c_str());
    dir.Write("ConfigZpg.ini", text);
  }

  TempDir dir;
  std::unique_ptr<SimProcess> sim;
};

// What scripts/run gives a newcomer: the demonstration driver and firmware in the program folder,
// and beside the window the demonstration image and the project saved from it. The project loads
// cleanly (a job that does not is never started) and auto programs all four simulated units; the
// image loads cleanly for the project's chip.
TEST_F(CliUnits, TheDemonstrationJobProgramsFourUnits) {
  for (const char* program : {TARVEK_DEMO_FILES_PATH, TARVEK_DEMO_JOB_PATH}) {
    ChildProcess demo({program, dir.path().string()}, dir.path().string());
    const Result made = Checked(demo.Finish());
    ASSERT_EQ(made.status, 0) << program << ": " << made.err;
  }
  StartSim({"--units", "4"});
  const Result run = Cli({"auto", "--project", "demo.pkv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (int k = 1; k <= 4; ++k) {
    const std::string port = sim->DevicePaths()[static_cast<size_t>(k - 1)];
    EXPECT_TRUE(HasLine(run.out, StrPrintf("C%d %s: succeeded", k, port.c_str()))) << run.out;
  }

  const Result show = Cli({"project", "show", "demo.pkv"});
  ASSERT_EQ(show.status, 0) << show.err;
  const std::vector<std::string> shown = Lines(show.out);
  const auto chip = std::find_if(shown.begin(), shown.end(), [](const std::string& line) {
    return line.starts_with("ChipName: ");
  });
  ASSERT_NE(chip, shown.end()) << show.out;
  const Result image = Cli({"info", "--chip", chip->substr(10), "demo.hex"});
  EXPECT_EQ(image.status, 0) << image.err;
  EXPECT_EQ(image.err, "");
}

TEST_F(CliUnits, SearchListsEveryUnitFoundWithItsIdentification) {
  for (const int units : {1, 10}) {
    SCOPED_TRACE(units);
    // One unit with a version of its own shows that each text is listed with its unit.
    StartSim({"--units", std::to_string(units), "--version", StrPrintf("%d:V1.2", units)});
    const Result run = Cli({"search"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int k = 1; k <= units; ++k) {
      const std::string identity = k == units ? "TarvekIFN V1.2" : "TarvekIFN V1.0";
      const std::string& port = sim->DevicePaths()[static_cast<size_t>(k - 1)];
      EXPECT_EQ(CountLines(run.out, StrPrintf("C%d : 找到设备：%s!", k, identity.c_str())), 1);
      EXPECT_TRUE(HasLine(run.out, StrPrintf("C%d %s: %s", k, port.c_str(), identity.c_str())))
          << run.out;
    }
    sim.reset();
  }
}

TEST_F(CliUnits, AutoProgramOnTenUnitsLeavesTheImageInEveryChip) {
  WriteDriver();
  StartSim({"--units", "10"});
  const std::string data = RandomBytes(40000, 1);
  const std::string image = HexFile("image", data);

  const Result program = Cli({"auto", "--chip", kChip, image});
  EXPECT_EQ(program.status, 0) << program.err;
  for (int k = 1; k <= 10; ++k) {
    const std::string& port = sim->DevicePaths()[static_cast<size_t>(k - 1)];
    EXPECT_EQ(CountLines(program.out, StrPrintf("C%d : 编程操作成功！", k)), 1) << k;
    EXPECT_TRUE(HasLine(program.out, StrPrintf("C%d %s: succeeded", k, port.c_str()))) << k;
  }
  // The driver was loaded: the window leaves its decoded copy in the working folder.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "TstD.x"));

  // Every chip holds the image: each unit reads it back and compares.
  const Result verify = Cli({"verify", "--chip", kChip, image});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(CountLines(verify.out, "Flash数据校验成功！"), 10);

  const Result read = Cli({"read", "--chip", kChip, "-o", "back.bin"});
  EXPECT_EQ(read.status, 0) << read.err;
  std::string expected = data;
  expected.resize(kFlashSize, '\xFF');
  EXPECT_TRUE(dir.Read("back.bin") == expected);

  // The compare can fail: another image mismatches on every unit, and the question of the
  // mismatch box is answered Abort.
  const Result other = Cli({"verify", "--chip", kChip, HexFile("other", RandomBytes(40000, 2))});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(CountLines(other.out, "数据编程校验错误!"), 10);
  EXPECT_EQ(CountLines(other.out, ": failed"), 10);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_NE(other.err.find(StrPrintf("Chip %d: Offset Address=0x", k)), std::string::npos) << k;
  }
}

TEST_F(CliUnits, AUnitWhosePortClosesMidProgramHangsUpWhileTheOthersFinish) {
  // Unit 2 has a simulator of its own, so that its port can close alone; its third program block
  // is answered so late that the close comes while it programs.
  SimProcess pair({"--units", "2"});
  auto lone = std::make_unique<SimProcess>(
      Args{"--units", "1", "--fault", "1:delay:cmd=prog-flash,block=8,ms=60000"});
  const std::string lonePort = lone->DevicePaths()[0];
  WriteConnectionFile({pair.DevicePaths()[0], lonePort, pair.DevicePaths()[1]});
  const std::string image = HexFile("image", RandomBytes(16384, 3));

  ChildProcess run(
      {TARVEK_CLI_PATH, "--app-dir", dir.path().string(), "auto", "--chip", kChip, image},
      dir.path().string());
  ASSERT_TRUE(run.WaitForOutput("C2 : 开始Main Flash编程......"));
  lone->WaitForExit(SIGKILL);
  const Result result = Checked(run.Finish());

  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(HasLine(result.err, "C2 " + lonePort + ": the port hung up")) << result.err;
  EXPECT_TRUE(HasLine(result.out, "C2 " + lonePort + ": hung up")) << result.out;
  EXPECT_FALSE(HasLine(result.out, "C2 : 编程操作成功！"));
  for (const int k : {1, 3}) {
    EXPECT_EQ(CountLines(result.out, StrPrintf("C%d : 编程操作成功！", k)), 1) << k;
  }
  EXPECT_EQ(CountLines(result.out, ": succeeded"), 2);
}

TEST_F(CliUnits, APortThatCannotBeOpenedEndsTheCommandWithTheOpenError) {
  StartSim({"--units", "1"});
  const std::string port = sim->DevicePaths()[0];
  // Another program holds the unit's port the way this program holds its own.
  const int holder = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  struct Case {
    const char* name;
    std::string port;
    const char* reason;
  };
  for (const auto& [name, path, reason] :
       {Case{"missing", dir.File("no-such-port"), "No such file or directory"},
        Case{"held", port, "in use by another program"}}) {
    SCOPED_TRACE(name);
    WriteConnectionFile({path});
    const Result run = Cli({"auto", "--chip", kChip, HexFile("image", RandomBytes(1000, 4))});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(HasLine(run.err, "tarvek-ifn-cli: Error opening serial port:" + path)) << run.err;
    EXPECT_TRUE(HasLine(run.out, "C1 : Error opening serial port:" + path + " (" + reason + ")"))
        << run.out;
    EXPECT_FALSE(HasLine(run.out, "开始自动编程，执行芯片查空......"));
  }
  ::close(holder);
}

TEST_F(CliUnits, AGenericUnitIsUpgradedAndFoundBySearchingAgain) {
  FirmwareFileContent firmware;
  firmware.version = "V1.1";
  firmware.payload = DummyFirmwarePayload(6000);
  WriteBytes(dir.File("ZentroInfin.FWR"), FirmwareFile(firmware));
  StartSim({"--units", "2", "--version", "V1.1", "--generic=2", "--upgrade-version", "2:V1.1"});

  const Result run = Cli({"search"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasLine(run.out, "C2 : 开始升级编程器2的固件......"));
  EXPECT_TRUE(HasLine(run.out, "C2 : 编程器固件升级成功！"));
  // Searched twice: the first search finds unit 1 and upgrades unit 2, the second finds both.
  EXPECT_EQ(CountLines(run.out, "C1 : 找到设备：TarvekIFN V1.1!"), 2);
  EXPECT_EQ(CountLines(run.out, "C2 : 找到设备：TarvekIFN V1.1!"), 1);
  EXPECT_TRUE(HasLine(run.out, "C2 " + sim->DevicePaths()[1] + ": TarvekIFN V1.1"));
}

// An outdated unit restarts after its upgrade and takes in nothing meanwhile: the operation must
// wait for the pause and the new search, or its first command is lost on that unit.
TEST_F(CliUnits, AnUpgradedUnitIsSearchedAgainBeforeTheOperationStarts) {
  FirmwareFileContent firmware;
  firmware.version = "V1.1";
  firmware.payload = DummyFirmwarePayload(6000);
  WriteBytes(dir.File("ZentroInfin.FWR"), FirmwareFile(firmware));
  StartSim({"--units", "2", "--version", "1:V1.1", "--version", "2:V1.0", "--upgrade-version",
            "2:V1.1", "--restart-ms", "2:300"});
  const std::string image = HexFile("image", RandomBytes(5000, 10));

  const Result run = Cli({"auto", "--chip", kChip, image});
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_TRUE(HasLine(run.out, "C2 : 编程器固件升级成功！")) << run.out;
  EXPECT_EQ(CountLines(run.out, "C2 : 找到设备：TarvekIFN V1.0!"), 1);
  EXPECT_EQ(CountLines(run.out, "C2 : 找到设备：TarvekIFN V1.1!"), 1) << run.out;
  // Unit 1 was up to date and was counted the first time, yet searched again too.
  EXPECT_EQ(CountLines(run.out, "C1 : 找到设备：TarvekIFN V1.1!"), 2);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_TRUE(HasLine(run.out, StrPrintf("C%d %s: succeeded", k,
                                           sim->DevicePaths()[static_cast<size_t>(k - 1)].c_str())))
        << run.out;
  }
}

// A unit in off-line mode reloads its time-out with every status report; one whose reply is lost
// would keep the run open for ever without the run's own bound.
TEST_F(CliUnits, AUnitThatKeepsReportingWithoutAnsweringTimesOut) {
  StartSim(
      {"--units", "2", "--insert-every", "150", "--fault", "2:ignore:op=blank-check,in-offline"});
  const std::string image = HexFile("image", RandomBytes(3000, 11));
  ASSERT_EQ(Cli({"download", "--chip", kChip, image}).status, 0);

  const Result run = Cli({"auto", "--timeout", "3", "--chip", kChip, image});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string unit1 = "C1 " + sim->DevicePaths()[0] + ": succeeded";
  const std::string unit2 = "C2 " + sim->DevicePaths()[1] + ": timed out";
  EXPECT_TRUE(HasLine(run.out, unit1)) << run.out;
  EXPECT_TRUE(HasLine(run.out, unit2)) << run.out;
  // Unit 1's result is printed when it ends, not when the bound runs out.
  EXPECT_LT(run.out.find(unit1), run.out.find(unit2));
}

TEST_F(CliUnits, EachEveryUnitVerbRunsItsOperationOnEveryUnit) {
  // A download carries the driver, which a unit refuses without its file's magic.
  WriteDriver();
  StartSim({"--units", "2"});
  const std::string image = HexFile("image", RandomBytes(9000, 5));
  struct Case {
    Args args;
    const char* unitLine;  // what each unit logs at its end
    int status;
  };
  const Case cases[] = {
      {{"erase", "--chip", kChip}, "擦除芯片操作成功！", 0},
      {{"blank", "--chip", kChip}, "芯片为空！", 0},
      {{"program", "--chip", kChip, image}, "Main Flash编程操作成功！", 0},
      // A blank check alone fails on a chip that is not blank.
      {{"blank", "--chip", kChip}, "芯片不为空！", 1},
      {{"bmi", "--chip", kChip}, "写BMI Data操作成功！", 0},
      {{"download", "--no-start", "--chip", kChip, image}, "数据下载成功！", 0},
  };
  for (const auto& [args, unitLine, status] : cases) {
    SCOPED_TRACE(args[0] + " " + unitLine);
    const Result run = Cli(args);
    EXPECT_EQ(run.status, status) << run.err;
    for (const int k : {1, 2}) {
      EXPECT_EQ(CountLines(run.out, StrPrintf("C%d : %s", k, unitLine)), 1) << k << run.out;
    }
    EXPECT_EQ(CountLines(run.out, status == 0 ? ": succeeded" : ": failed"), 2);
  }
}

TEST_F(CliUnits, ADownloadStartsOffLineProgrammingUnlessToldNotTo) {
  WriteDriver();
  const std::string image = HexFile("image", RandomBytes(9000, 7));
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "download" : "download --no-start");
    StartSim({"--units", "2"});
    Args args{"download", "--chip", kChip, image};
    if (!start) args.insert(args.begin() + 1, "--no-start");
    const Result run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CountLines(run.out, "数据下载成功！"), 2);

    // A unit in off-line mode programs a chip put into its socket and reports every step; the
    // console takes its commands in order, so the count after the insert holds what it sent.
    sim::testing::PortClient port(sim->DevicePaths()[1]);
    const sim::testing::UnitTraffic before = sim->Traffic(2);
    sim->WriteInput("insert 2\n");
    const sim::testing::UnitTraffic after = sim->Traffic(2);
    const auto isReport = [](const std::vector<uint8_t>& frame) {
      return !frame.empty() && frame[0] == 0xFD;
    };
    const auto reported = [&](std::span<const uint8_t> stream) {
      const auto frames = sim::testing::DecodeFrames(stream);
      return std::any_of(frames.begin(), frames.end(), isReport);
    };
    if (start) {
      EXPECT_GT(after.sent, before.sent);
      EXPECT_TRUE(reported(port.ReadUntil(reported)));
    } else {
      EXPECT_EQ(after.sent, before.sent);
    }
    sim.reset();
  }
}

TEST_F(CliUnits, ReadsRunOnTheFirstUnitOnly) {
  StartSim({"--units", "2"});
  struct Case {
    const char* verb;
    const char* line;  // the line of the read's result
  };
  for (const auto& [verb, line] : {Case{"checksum", "C1 : 读取芯片CRC/ACC校验和 : 0x"},
                                   Case{"chipinfo", ">     Chip Information Data as Below: "}}) {
    SCOPED_TRACE(verb);
    const Result run = Cli({verb, "--chip", kChip});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    EXPECT_EQ(CountLines(run.out, ": succeeded"), 1);
    EXPECT_TRUE(HasLine(run.out, "C1 " + sim->DevicePaths()[0] + ": succeeded"));
    // Unit 2 was found, and that is all it did.
    EXPECT_EQ(CountContaining(run.out, "C2 : "), 1) << run.out;
  }
  // The chip information listing stands in the log as it is, without a time in front.
  const std::vector<std::string> lines = Lines(Cli({"chipinfo", "--chip", kChip}).out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), ">     Chip Information Data as Below: "),
            lines.end());
  EXPECT_NE(
      std::find_if(lines.begin(), lines.end(),
                   [](const std::string& line) { return line.starts_with("  0x03800000 :"); }),
      lines.end());
}

TEST_F(CliUnits, UnitsThatAreNotFoundFailTheCommand) {
  const std::string image = HexFile("image", RandomBytes(2000, 6));

  WriteConnectionFile({});
  const Result none = Cli({"auto", "--chip", kChip, image});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(HasLine(none.err, "tarvek-ifn-cli: no unit is listed")) << none.err;

  // Unit 2 answers nothing, not even the search.
  StartSim({"--units", "2", "--fault", "2:vanish"});
  const Result some = Cli({"auto", "--chip", kChip, image});
  EXPECT_EQ(some.status, 1);
  EXPECT_TRUE(HasLine(some.out, "C1 " + sim->DevicePaths()[0] + ": succeeded")) << some.out;
  EXPECT_TRUE(HasLine(some.out, "C2 " + sim->DevicePaths()[1] + ": not found")) << some.out;
}

TEST_F(CliUnits, AJobThatDidNotLoadCleanlyTouchesNoUnit) {
  StartSim({"--units", "2"});
  const std::string good = HexFile("image", RandomBytes(64, 8));
  // A record whose check byte is wrong, and one outside the chip's flash.
  dir.Write("bad-sum.hex", ":020000041000EA\n:0410000001020304FF\n:00000001FF\n");
  // Eight bytes of the record lie past the 64 KB flash's last address, 0x10010FFF.
  dir.Write("past-end.hex",
            ":020000041001E9\n:100FF800000102030405060708090A0B0C0D0E0F71\n:00000001FF\n");
  dir.Write("outside.hex", ":020000042000DA\n:0400000001020304F2\n:00000001FF\n");
  struct Case {
    const char* name;
    Args args;
    const char* complaint;
  };
  const Case cases[] = {
      {"bad line", {"program", "--chip", kChip, "bad-sum.hex"}, "Line 2 Data Error : 4."},
      {"outside the chip", {"auto", "--chip", kChip, "outside.hex"}, "is out of Chip!"},
      {"second file bad", {"verify", "--chip", kChip, good, "bad-sum.hex"}, "Data Error : 4."},
      {"download", {"download", "--chip", kChip, "bad-sum.hex"}, "Data Error : 4."},
      {"past the flash end", {"program", "--chip", kChip, "past-end.hex"}, "0x10011000-0x10011007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result run = Cli(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no unit was touched"), std::string::npos) << run.err;
    // Not even searched.
    EXPECT_FALSE(HasLine(run.out, "............")) << run.out;
    EXPECT_EQ(CountContaining(run.out, ": succeeded"), 0);
  }

  // A chip that needs a driver and has none.
  std::filesystem::remove_all(dir.path() / "KorvatDRVs");
  const Result noDriver = Cli({"program", "--chip", kChip, good});
  EXPECT_EQ(noDriver.status, 1);
  EXPECT_FALSE(HasLine(noDriver.out, "............")) << noDriver.out;

  // Commands that neither write nor compare data go on, and the window's "OK, go on" is there
  // for whoever asks for it.
  EXPECT_EQ(Cli({"blank", "--chip", kChip, "bad-sum.hex"}).status, 0);
  WriteDriver();
  const Result anyway = Cli({"program", "--ignore-load-errors", "--chip", kChip, "bad-sum.hex"});
  EXPECT_EQ(anyway.status, 0) << anyway.err;
  EXPECT_EQ(CountContaining(anyway.out, ": succeeded"), 2) << anyway.out;
}

TEST_F(CliUnits, AProjectStandsForTheChipAndTheFiles) {
  StartSim({"--units", "2"});
  const std::string data = RandomBytes(9000, 11);
  const std::string image = HexFile("image", data);
  const Result save = Cli({"project", "save", "--chip", kChip, image, "-o", "job.pkv"});
  ASSERT_EQ(save.status, 0) << save.err;

  const Result program = Cli({"auto", "--project", "job.pkv"});
  EXPECT_EQ(program.status, 0) << program.err;
  EXPECT_EQ(CountContaining(program.out, "工程文件已成功加载！"), 1) << program.out;
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(CountLines(program.out, StrPrintf("C%d : 编程操作成功！", k)), 1) << k;
  }
  // The chips hold the files the project was made of.
  const Result verify = Cli({"verify", "--chip", kChip, image});
  EXPECT_EQ(verify.status, 0) << verify.err;

  // A damaged project, or one whose chip has no driver here, touches no unit.
  std::string bad = dir.Read("job.pkv");
  bad[100] = static_cast<char>(bad[100] ^ 0x01);
  dir.Write("bad.pkv", bad);
  const Result damaged = Cli({"auto", "--project", "bad.pkv"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("工程文件数据被破坏！"), std::string::npos) << damaged.err;
  EXPECT_FALSE(HasLine(damaged.out, "............")) << damaged.out;
  std::filesystem::remove_all(dir.path() / "KorvatDRVs");
  const Result noDriver = Cli({"program", "--project", "job.pkv"});
  EXPECT_EQ(noDriver.status, 1);
  EXPECT_NE(noDriver.err.find("did not load cleanly"), std::string::npos) << noDriver.err;
  EXPECT_EQ(CountContaining(noDriver.out, ": succeeded"), 0);
}

TEST_F(CliUnits, TheDecodedDriverGoesToTheProgramFolderNotTheWorkingFolder) {
  StartSim({"--units", "1"});
  TempDir elsewhere;
  const std::string image = HexFile("image", RandomBytes(64, 9));
  ChildProcess process({TARVEK_CLI_PATH, "--app-dir", dir.path().string(), "program", "--chip",
                        kChip, dir.File(image)},
                       elsewhere.path().string());
  const Result run = Checked(process.Finish());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "TstD.x"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "TstD.x"));
}

// --verify checksum: each unit sums its chip and the companion compares the sums with the image,
// instead of reading every block back; without the option the station folder's choice holds, and
// --verify full overrides it.
TEST_F(CliUnits, TheVerifyByChecksumOnAutoAndVerify) {
  StartSim({"--units", "3"});
  const std::string image = HexFile("image", RandomBytes(40000, 3));
  const auto expectChecksumVerify = [](const Result& run, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CountLines(run.out, "芯片校验和校验成功！"), 3) << run.out;
    EXPECT_EQ(CountLines(run.out, "Flash数据校验成功！"), 0);
    EXPECT_EQ(CountLines(run.out, ": succeeded"), 3);
  };

  const Result program = Cli({"auto", "--verify", "checksum", "--chip", kChip, image});
  expectChecksumVerify(program, "auto");
  EXPECT_EQ(CountLines(program.out, " : 编程操作成功！"), 3);
  expectChecksumVerify(Cli({"verify", "--verify", "checksum", "--chip", kChip, image}), "verify");

  // Chips that hold another image fail, each with the chip's checksums and the image's, and
  // nobody is asked anything.
  const Result other = Cli(
      {"verify", "--verify", "checksum", "--chip", kChip, HexFile("other", RandomBytes(40000, 4))});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(CountContaining(other.out, "Main Flash校验和校验错误！芯片CRC/ACC = 0x"), 3)
      << other.out;
  EXPECT_EQ(CountContaining(other.out, "，数据CRC/ACC = 0x"), 3);
  EXPECT_EQ(CountLines(other.out, ": failed"), 3);
  EXPECT_EQ(other.err.find("Offset Address"), std::string::npos) << other.err;

  // The window's choice is the window's: without --verify a script reads every block back.
  dir.Write("TarvekStation.ini", "VerifyByChecksum=1\n");
  for (const Args& line : {Args{"verify", "--chip", kChip, image},
                           Args{"verify", "--verify", "full", "--chip", kChip, image}}) {
    const Result full = Cli(line);
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(CountLines(full.out, "Flash数据校验成功！"), 3);
    EXPECT_EQ(CountLines(full.out, "芯片校验和校验成功！"), 0);
  }
}

TEST_F(CliUnits, CommandLinesThatMakeNoSenseAreRefusedBeforeAnyPortIsOpened) {
  StartSim({"--units", "1"});
  const Args cases[] = {
      {"auto", "--chip", kChip},                    // auto needs data
      {"read", "--chip", kChip},                    // read needs -o
      {"read", "--chip", kChip, "-o", "back.xyz"},  // of a format it knows
      {"blank"},                                    // a chip
      {"search", "image.hex"},                      // search loads nothing
      {"auto", "--no-start", "--chip", kChip, "image.hex"},
      {"erase", "--abort-on-error", "--chip", kChip},
      {"program", "--chip", "XMC9999-NOPE", "image.hex"},
      {"program", "--chip", kChip, "missing.hex"},
      {"auto", "--timeout", "0", "--chip", kChip, "image.hex"},
      {"auto", "--timeout", "ten", "--chip", kChip, "image.hex"},
      {"info", "--ignore-load-errors", "--chip", kChip, "image.hex"},
      {"program", "--verify", "checksum", "--chip", kChip, "image.hex"},
      {"auto", "--verify", "fast", "--chip", kChip, "image.hex"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const Result run = Cli(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_FALSE(HasLine(run.out, "............"));  // no search line
  }
}

// ---- records, JSON lines and the serial-number ledger

namespace numbered {

// A project numbering its chips on-line from `first` at 0x10001100, saved as the window saves
// it: `project save` writes the window's defaults, which number nothing.
void SaveNumberedProject(const std::string& image, const std::string& path, uint32_t first) {
  StationState state;
  RecordingOperator op;
  StdRandomSource random;
  ASSERT_FALSE(SelectCatalogueChip(state.chip, *state.images, kChip));
  ASSERT_TRUE(LoadObject(state.chip, *state.images, op, image));
  state.controls.serialNumbers = true;
  state.controls.pcSerialNumbers = true;
  state.controls.snAddrText = "0x10001100";
  state.controls.snStepText = "1";
  state.controls.snValueText = StrPrintf("0x%08x", first);
  ASSERT_TRUE(SaveProjectFile(state, op, random, path));
}

// The unit objects' serial numbers, in the order they came.
std::vector<long long> JsonSerials(const std::string& out) {
  std::vector<long long> serials;
  for (const auto& line : Lines(out)) {
    const size_t at = line.find("\"serial\":");
    if (at == std::string::npos || line.find("\"summary\"") != std::string::npos) continue;
    serials.push_back(std::atoll(line.c_str() + at + 9));
  }
  std::sort(serials.begin(), serials.end());
  return serials;
}

}  // namespace numbered

TEST_F(CliUnits, JsonLinesCarryEveryUnitsOutcomeAndNothingElse) {
  StartSim({"--units", "2", "--fault", "2:error-code:cmd=prog-flash,code=0x2C"});
  // A third port whose unit answers nothing: it is not found.
  SimProcess silent({"--units", "1", "--fault", "1:vanish"});
  WriteConnectionFile({sim->DevicePaths()[0], sim->DevicePaths()[1], silent.DevicePaths()[0]});
  const std::string image = HexFile("image", RandomBytes(9000, 5));
  const Result run = Cli({"--json", "auto", "--chip", kChip, image});
  EXPECT_EQ(run.status, 1) << run.err;
  dir.Write("run.json", run.out);
  const std::string check =
      std::string("python3 '") + TARVEK_JSON_CHECK_PATH + "' '" + dir.File("run.json") + "' 3";
  EXPECT_EQ(std::system(check.c_str()), 0) << run.out;
  EXPECT_EQ(CountContaining(run.out, "\"result\":\"succeeded\""), 1) << run.out;
  EXPECT_EQ(CountContaining(run.out, "\"result\":\"failed\""), 1) << run.out;
  EXPECT_EQ(CountContaining(run.out, "\"result\":\"not found\""), 1) << run.out;
  EXPECT_EQ(CountContaining(run.out, "{\"summary\":true,\"operation\":\"auto\",\"exit_status\":1"),
            1)
      << run.out;
  // The log went to standard error.
  EXPECT_EQ(CountContaining(run.err, "C1 : 编程操作成功！"), 1) << run.err;

  // The same outcomes are in the station folder's records.
  const Result query = Cli({"records", "--json"});
  EXPECT_EQ(query.status, 0) << query.err;
  dir.Write("records.json", query.out + "{\"summary\":true,\"exit_status\":0}\n");
  const std::string checkRecords =
      std::string("python3 '") + TARVEK_JSON_CHECK_PATH + "' '" + dir.File("records.json") + "' 3";
  EXPECT_EQ(std::system(checkRecords.c_str()), 0) << query.out;
  const Result failed = Cli({"records", "--result", "failed", "--csv"});
  EXPECT_EQ(Lines(failed.out).size(), 2u) << failed.out;
  EXPECT_EQ(failed.out.rfind("unit,port,unit_identity,", 0), 0u) << failed.out;
}

TEST_F(CliUnits, ANumberedProjectRunAgainIsRefusedUntilToldToContinue) {
  StartSim({"--units", "3"});
  const std::string image = HexFile("image", RandomBytes(9000, 6));
  numbered::SaveNumberedProject(dir.File(image), dir.File("job.pkv"), 0x11223340);

  const Result first = Cli({"--json", "auto", "--project", "job.pkv"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(numbered::JsonSerials(first.out),
            (std::vector<long long>{0x11223340, 0x11223341, 0x11223342}));

  // The same command again, as after a restart or on the next shift.
  const Result again = Cli({"auto", "--project", "job.pkv"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("0x11223343"), std::string::npos) << again.err;
  EXPECT_EQ(CountContaining(again.out, ": succeeded"), 0) << again.out;
  EXPECT_EQ(CountContaining(again.out, "编程操作成功"), 0) << "a unit was started";

  const Result continued = Cli({"--json", "--sn-continue", "auto", "--project", "job.pkv"});
  EXPECT_EQ(continued.status, 0) << continued.err;
  EXPECT_EQ(numbered::JsonSerials(continued.out),
            (std::vector<long long>{0x11223343, 0x11223344, 0x11223345}));

  const Result one = Cli({"records", "--sn", "0x11223344"});
  EXPECT_EQ(Lines(one.out).size(), 1u) << one.out;
  EXPECT_EQ(Lines(Cli({"records", "--sn", "287454020"}).out), Lines(one.out)) << "decimal";
  EXPECT_EQ(Lines(Cli({"records", "--since", "2000-01-01"}).out).size(), 6u);
  EXPECT_TRUE(Cli({"records", "--since", "2999-01-01T00:00:00Z"}).out.empty());
}

TEST_F(CliUnits, ARecordsDatabaseThatCannotBeOpenedTouchesNoUnit) {
  StartSim({"--units", "1"});
  const std::string image = HexFile("image", RandomBytes(2000, 7));
  const std::string nowhere = dir.File("no/such/folder/records.sqlite");
  const Result run = Cli({"--records", nowhere, "auto", "--chip", kChip, image});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(nowhere), std::string::npos) << run.err;
  EXPECT_EQ(CountContaining(run.out, "编程操作成功"), 0) << run.out;
  const Result query = Cli({"--records", nowhere, "records"});
  EXPECT_EQ(query.status, 1);
  EXPECT_NE(query.err.find(nowhere), std::string::npos) << query.err;
  // A query makes no database where there is none.
  const Result none = Cli({"records"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no records database"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "records.sqlite"));
}

TEST_F(CliUnits, TwoStationsSharingALedgerNeverGiveANumberTwice) {
  PgCluster cluster;
  ASSERT_EQ(cluster.Error(), "");
  StartSim({"--units", "6"});
  const std::string image = HexFile("image", RandomBytes(9000, 8));
  numbered::SaveNumberedProject(dir.File(image), dir.File("job.pkv"), 0x11223340);

  // Two stations, each with three units of the line, in folders of their own.
  std::vector<std::unique_ptr<TempDir>> stations;
  for (int s = 0; s < 2; ++s) {
    stations.push_back(std::make_unique<TempDir>());
    const TempDir& folder = *stations.back();
    std::filesystem::copy(dir.path() / "KorvatDRVs", folder.path() / "KorvatDRVs");
    std::filesystem::copy_file(dir.path() / "job.pkv", folder.path() / "job.pkv");
    std::string text = "; units of the station\n[Connection]\n";
    for (int k = 0; k < 3; ++k) {
      text += StrPrintf("DEV%d=%s\n", k + 1, sim->DevicePaths()[3 * s + k].c_str());
    }
    folder.Write("ConfigZpg.ini", text);
    folder.Write("records.conf", "records = " + cluster.Url() + "\n");
  }
  // Both at once, twice: every run hands out three numbers of the same job.
  std::vector<long long> serials;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const auto& folder : stations) {
      runs.push_back(std::make_unique<ChildProcess>(
          Args{TARVEK_CLI_PATH, "--app-dir", folder->path().string(), "--json", "--sn-continue",
               "auto", "--project", "job.pkv"},
          folder->path().string()));
    }
    for (auto& run : runs) {
      const Result result = Checked(run->Finish());
      EXPECT_EQ(result.status, 0) << result.err;
      for (const long long serial : numbered::JsonSerials(result.out)) serials.push_back(serial);
    }
  }
  std::sort(serials.begin(), serials.end());
  std::vector<long long> expected;
  for (long long n = 0x11223340; n < 0x11223340 + 12; ++n) expected.push_back(n);
  EXPECT_EQ(serials, expected) << "every number once, none skipped";

  // The shared database holds both stations' records.
  const Result query = Cli({"--records", cluster.Url(), "records", "--json"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_EQ(Lines(query.out).size(), 12u) << query.out;
  const Result one = Cli({"--records", cluster.Url(), "records", "--sn", "0x11223345"});
  EXPECT_EQ(Lines(one.out).size(), 1u) << one.out;
}

}  // namespace
}  // namespace tarvek::testing
