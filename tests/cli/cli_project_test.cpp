// Project files from the companion: project save and show, and --project in place of --chip and
// inputs for info and convert, run as a process the way scripts run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "tests/cli/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

using tarvek::testing::TempDir;

using tarvek::testing::ProcessResult;

constexpr const char* kChip = "XMC1404-F064X0064";

class CliProject : public ::testing::Test {
 protected:
  // The fixed seed gives every test the same 5000-byte image, so the addresses below are fixed:
  // 5000 = 0x1388 bytes from 0x10001000 end at 0x10002387.
  CliProject() {
    std::mt19937 random(5);
    std::string data(5000, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    dir.Write("img.bin", data);
    const ProcessResult run =
        Shell("objcopy -I binary -O ihex --change-addresses 0x10001000 img.bin img.hex");
    EXPECT_EQ(run.status, 0) << run.err;
  }

  ProcessResult Shell(const std::string& command) { return tarvek::testing::ShellIn(dir, command); }
  ProcessResult Cli(const std::string& args) { return tarvek::testing::CliIn(dir, args); }

  // A successful save prints nothing on either stream.
  void Save(const std::string& name) {
    const ProcessResult run =
        Cli(std::string("project save --chip ") + kChip + " img.hex -o " + name);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }

  TempDir dir;
};

TEST_F(CliProject, ShowListsTheHeaderTheSettingsAndTheDataOfASavedJob) {
  Save("a.pkv");
  Save("b.pkv");
  // The two saved files differ byte for byte, yet show lists them identically, so whatever differs
  // between saves is not in the listing.
  EXPECT_NE(dir.Read("a.pkv"), dir.Read("b.pkv"));

  const ProcessResult a = Cli("project show a.pkv");
  ASSERT_EQ(a.status, 0) << a.err;
  // PrgDataSize 5120 is the 5000 bytes rounded up to 5 x 1024, which is why FlashData ends at
  // 0x10001000 + 5120 - 1 = 0x100023ff.
  for (const char* line : {"ModelName: TarvekXXX",
                           "ChipName: XMC1404-F064X0064",
                           "ObjFileName: img.hex",
                           "FileStartAddr: 0x10001000",
                           "FileEndAddr: 0x10002387",
                           "ChkBoxSNDP: 0",
                           "ChkBoxPCSN: 0",
                           "NeedFlashDriver: 1",
                           "MainFlashSize: 65536",
                           "PrgDataSize: 5120",
                           "FlashStartAddr: 0x10001000",
                           "ChipTypeCode: 0x20",
                           "ChipCfg: 80 80 00 17 01 10 00 00 0a",
                           "AutoDetect: 15",
                           "ChipInDelay: 17",
                           "RunTime: 50",
                           "Bmi: 0xf8c3",
                           "SnFlags: 0x04",
                           "SnStep: 1",
                           "SnAddr: 0x0000fff0",
                           "FlashData: 0x10001000-0x100023ff",
                           "EepData: none"}) {
    EXPECT_NE(a.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << a.out;
  }
  // Every line of the listing must have the form "Key: value".
  std::istringstream lines(a.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find(": "), std::string::npos) << line;
  }
  // Two saves of one job show the same.
  EXPECT_EQ(Cli("project show b.pkv").out, a.out);
}

TEST_F(CliProject, InfoAndConvertTakeTheJobFromTheProject) {
  Save("job.pkv");
  // The direct conversion of the same chip and image is the reference the project's conversion
  // must match byte for byte.
  ASSERT_EQ(Cli(std::string("convert --chip ") + kChip + " img.hex -o direct.bin").status, 0);
  const ProcessResult convert = Cli("convert --project job.pkv -o fromjob.bin");
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(dir.Read("fromjob.bin"), dir.Read("direct.bin"));

  const ProcessResult info = Cli("info --project job.pkv");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("工程文件已成功加载！\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Chip \"XMC1404-F064X0064\" has been selected!"), std::string::npos);
  EXPECT_NE(info.out.find("目标芯片ACC32校验和：0x"), std::string::npos);
}

TEST_F(CliProject, ADamagedProjectExitsOneWithItsMessageAndWritesNothing) {
  Save("job.pkv");
  std::string bad = dir.Read("job.pkv");
  // Flipping one bit deep inside a valid project must be caught as damage, while a file of wrong
  // content gets the other message.
  bad[3000] = static_cast<char>(bad[3000] ^ 0x10);
  dir.Write("bad.pkv", bad);
  dir.Write("notaproject.pkv", "Hello, this is no project at all");
  dir.Write("keep.bin", "old content");
  // A FIFO with no writer and the endless /dev/zero must both end as damaged projects instead of
  // blocking or reading without end.
  ASSERT_EQ(Shell("mkfifo pipe.pkv").status, 0);
  struct Case {
    const char* args;
    const char* message;
  };
  for (const auto& [args, message] : {
           Case{"project show bad.pkv", "工程文件数据被破坏！"},
           Case{"info --project bad.pkv", "工程文件数据被破坏！"},
           Case{"convert --project bad.pkv -o keep.bin", "工程文件数据被破坏！"},
           Case{"project show notaproject.pkv", "不是有效的Korvat工程文件！"},
           // Neither waits for a writer nor reads for ever.
           Case{"project show pipe.pkv", "工程文件数据被破坏！"},
           Case{"convert --project /dev/zero -o keep.bin", "工程文件数据被破坏！"},
       }) {
    SCOPED_TRACE(args);
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  // A damaged project prints nothing to standard output.
  EXPECT_EQ(Cli("project show bad.pkv").out, "");
  EXPECT_EQ(dir.Read("keep.bin"), "old content");
}

// Unlike damage, which exits 1, these exit 2: a missing project, an unknown subcommand, a missing
// or extra argument, save without --chip or -o, and --project mixed with --chip, inputs or
// --bin-offset.
TEST_F(CliProject, CommandLinesThatMakeNoSenseExitTwo) {
  Save("job.pkv");
  for (const char* args : {
           "project show missing.pkv",
           "project",
           "project load job.pkv",
           "project show",
           "project show job.pkv other.pkv",
           "project show --chip XMC1404-F064X0064 job.pkv",
           "project save --chip XMC1404-F064X0064 img.hex",
           "project save img.hex -o x.pkv",
           "project save --project job.pkv -o x.pkv",
           "info --project job.pkv --chip XMC1404-F064X0064",
           "info --project job.pkv img.hex",
           "convert --project job.pkv --bin-offset 0x10001000 -o x.bin",
           "info --project",
       }) {
    SCOPED_TRACE(args);
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
