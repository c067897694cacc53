// The companion's file verbs, run as a separate process the way scripts run it, and checked
// against the standard tools that production lines use for the same formats.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/cli/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

using tarvek::testing::TempDir;

using tarvek::testing::ProcessResult;

// Each test gets a fresh TempDir; Shell runs a shell command in it and Cli runs the companion
// there with the given argument string, both returning the exit status and the captured output
// streams.
class CliFiles : public ::testing::Test {
 protected:
  ProcessResult Shell(const std::string& command) { return tarvek::testing::ShellIn(dir, command); }
  ProcessResult Cli(const std::string& args) { return tarvek::testing::CliIn(dir, args); }
  // A fatal assertion inside this void helper returns only from the helper, but the test is still
  // marked failed, with the command and its standard error in the message.
  void Tool(const std::string& command) {
    const ProcessResult run = Shell(command);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
  }

  // A fixed seed makes the same bytes on every run; each generator value is cut to its low 8 bits
  // by the char cast.
  std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(count, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    return data;
  }

  TempDir dir;
};

struct ChipCase {
  const char* chip;
  size_t flashSize;
  size_t dataSize;  // what the file holds; the rest of the flash stays blank
};

// The first two chips fill their flash exactly; the third leaves 65536 - 40000 = 25536 bytes blank
// after the data.
constexpr ChipCase kChips[] = {
    {"XMC1302-Q040X0200", 204800, 204800},
    {"XMC1100-T016F0008", 8192, 8192},
    {"XMC1404-F064X0064", 65536, 40000},
};

TEST_F(CliFiles, FilesOfStandardToolsLoadIntoTheSameBytes) {
  for (const auto& [chip, flashSize, dataSize] : kChips) {
    SCOPED_TRACE(chip);
    // Seeding with the flash size gives each chip different data.
    const std::string data = RandomBytes(dataSize, static_cast<unsigned>(flashSize));
    dir.Write("in.bin", data);
    // --change-addresses 0x10001000 puts byte 0 of in.bin at the first main-flash address, where
    // convert also places the raw in.bin given with no --bin-offset.
    Tool("objcopy -I binary -O ihex --change-addresses 0x10001000 in.bin objcopy.hex");
    Tool("objcopy -I binary -O srec --change-addresses 0x10001000 in.bin objcopy.s37");
    Tool("srec_cat in.bin -binary -offset 0x10001000 -o srec_cat.s19 -Motorola");
    Tool("srec_cat in.bin -binary -offset 0x10001000 -o srec_cat.hex -Intel");
    std::string expected = data;
    // The blank part of the flash comes out as 0xFF; for XMC1404 that is 40000 data bytes followed
    // by 25536 bytes of 0xFF.
    expected.resize(flashSize, '\xFF');
    for (const char* input :
         {"objcopy.hex", "objcopy.s37", "srec_cat.s19", "srec_cat.hex", "in.bin"}) {
      const ProcessResult run =
          Cli(std::string("convert --chip ") + chip + " " + input + " -o out.bin");
      ASSERT_EQ(run.status, 0) << input << "\n" << run.err;
      // A successful convert prints nothing to standard output.
      EXPECT_TRUE(run.out.empty());
      // Comparing with == keeps a mismatch from printing both whole binary images into the test
      // output.
      EXPECT_TRUE(dir.Read("out.bin") == expected) << input;
    }
  }
}

TEST_F(CliFiles, StandardToolsReadBackWhatConvertWrites) {
  for (const auto& [chip, flashSize, dataSize] : kChips) {
    SCOPED_TRACE(chip);
    std::string data = RandomBytes(dataSize, static_cast<unsigned>(dataSize));
    dir.Write("in.bin", data);
    // Resized only after in.bin is written, so the file holds just the data while `data` becomes
    // the full-flash image that the tools must read back.
    data.resize(flashSize, '\xFF');
    for (const char* output : {"out.hex", "out.S19", "out.s37", "out.mot"}) {
      const ProcessResult run = Cli(std::string("convert --chip ") + chip + " in.bin -o " + output);
      ASSERT_EQ(run.status, 0) << output << "\n" << run.err;
      // Only .hex is Intel HEX; .S19, .s37 and .mot all get S-records, the upper-case .S19
      // included.
      const bool hex = std::string(output) == "out.hex";
      // objcopy's binary output starts at the lowest address, so the 0xFF tail must be in
      // convert's records for the sizes to match.
      Tool(std::string("objcopy -I ") + (hex ? "ihex" : "srec") + " -O binary " + output +
           " objcopy.bin");
      EXPECT_TRUE(dir.Read("objcopy.bin") == data) << output;
      // srec_cat writes binary from address 0, so -offset -0x10001000 moves the flash start back
      // to byte 0.
      Tool(std::string("srec_cat ") + output + (hex ? " -Intel" : " -Motorola") +
           " -offset -0x10001000 -o srec_cat.bin -binary");
      EXPECT_TRUE(dir.Read("srec_cat.bin") == data) << output;
    }
  }
}

// a.hex sets the upper address 0x1000 and puts 01 02 03 04 at 0x1000, so it spans 0x10001000 to
// 0x10001003 with ACC32 sum 1+2+3+4 = 0x0a; b.bin's 16 bytes of 0x10 sum to 0x100 and are listed
// from 0 although --bin-offset places them.
TEST_F(CliFiles, InfoPrintsWhatTheWindowLogs) {
  dir.Write("a.hex", ":020000041000EA\n:0410000001020304E2\n:00000001FF\n");
  dir.Write("b.bin", std::string(16, '\x10'));
  const ProcessResult run =
      Cli("info --chip XMC1100-T016F0008 --bin-offset 0x10002000 a.hex b.bin");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "文件 \"a.hex\" 被加载！\n\n\n"
            "目标文件首地址 = 0x10001000.\n"
            "目标文件尾地址 = 0x10001003.\n"
            "目标文件 ACC32 校验和 = 0x0000000a\n"
            "芯片有效编程数据大小为：1024Bytes.\n\n"
            "目标芯片Flash ACC32校验和 = 0x0003f80e.\n"
            "目标芯片ACC32校验和：0x0003f80e\n"
            "文件 \"b.bin\" 被加载！\n\n\n"
            "目标文件首地址 = 0x00000000.\n"
            "目标文件尾地址 = 0x0000000f.\n"
            "目标文件 ACC32 校验和 = 0x00000100\n"
            "芯片有效编程数据大小为：4352Bytes.\n\n"
            "目标芯片Flash ACC32校验和 = 0x0010dc1e.\n"
            "目标芯片ACC32校验和：0x0010dc1e\n");
  EXPECT_TRUE(run.err.empty());
}

TEST_F(CliFiles, BadLinesAreReportedAndExitOne) {
  dir.Write("bad.hex",
            ":020000041000EA\n"
            ":0410000001020304E3\n"  // checksum
            ":0400000001020304F2\n"  // address 0x10000000 is outside the chip
            ":0410040005060708CE\n");
  ProcessResult run = Cli("convert --chip XMC1100-T016F0008 bad.hex -o out.bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Line 2 Data Error : 4.\n"
            "Address \"0x10000000\" is out of Chip!\n"
            "Line 3 Data Error : 7.\n");
  EXPECT_EQ(dir.Read("out.bin").substr(0, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08"));

  // With --abort-on-error the first bad line ends the load and no output file is made.
  run = Cli("convert --chip XMC1100-T016F0008 --abort-on-error bad.hex -o aborted.bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Line 2 Data Error : 4.\n");
  EXPECT_EQ(Shell("test -e aborted.bin").status, 1) << "no output after Abort";

  // One byte more than the 8192-byte flash: the file is refused with exit 1, yet the output still
  // holds the first 8192 bytes.
  dir.Write("long.bin", std::string(8193, '\0'));
  run = Cli("convert --chip XMC1100-T016F0008 long.bin -o long-out.bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "目标文件地址超出芯片Flash的地址空间，请确认！\n");
  EXPECT_EQ(dir.Read("long-out.bin"), std::string(8192, '\0'));
}

// Exit 2 means the command line or its files were refused before any output was written.
TEST_F(CliFiles, RefusalsAndUsageErrorsExitTwo) {
  dir.Write("a.hex", ":00000001FF\n");
  dir.Write("a.bin", "abc");
  dir.Write("keep.bin", "old content");
  struct Case {
    const char* args;
    const char* errorPart;
  };
  for (const auto& [args, errorPart] : {
           Case{"convert --chip XMC9999-X000X0008 a.hex -o o.bin", "不在芯片列表中"},
           Case{"convert --chip XMC1100-T016F0008 missing.hex -o o.bin", "missing.hex"},
           Case{"convert --chip XMC1100-T016F0008 a.hex -o no/such/dir/o.bin", "no/such/dir/o.bin"},
           Case{"convert --chip XMC1100-T016F0008 a.hex -o o.txt", "o.txt"},
           Case{"convert --chip XMC1100-T016F0008 a.txt -o o.bin", "加载的文件格式或类型错误"},
           Case{"convert --chip XMC1100-T016F0008 --bin-offset 0x10003000 a.bin -o keep.bin",
                "目标文件地址超出芯片Flash的地址空间"},
           Case{"convert --chip XMC1100-T016F0008 --bin-offset 12a a.bin -o o.bin",
                "'12a' is not a valid integer value"},
           Case{"convert a.hex -o o.bin", "--chip"},
           Case{"convert --chip XMC1100-T016F0008 a.hex", "-o"},
           Case{"frobnicate --chip XMC1100-T016F0008 a.hex", "unknown command"},
           Case{"info --chip XMC1100-T016F0008 --bogus a.hex", "unknown option"},
           Case{"info --chip XMC1100-T016F0008", "no input"},
           Case{"", "no command"},
       }) {
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.status, 2) << args;
    // Only a distinctive part of each message is matched.
    EXPECT_NE(run.err.find(errorPart), std::string::npos) << args << "\n" << run.err;
  }
  EXPECT_EQ(dir.Read("keep.bin"), "old content");
}

// Help goes to standard output with exit 0 and must name every verb, option and accepted format
// checked below.
TEST_F(CliFiles, HelpDescribesEverything) {
  const ProcessResult run = Cli("--help");
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"info", "convert", "--chip", "--bin-offset", "--abort-on-error", "-o",
                           "Exit status", ".s37", ".mot"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
