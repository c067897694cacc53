// The companion keeps the production log as the window does: the same file in the station folder,
// chosen by the same configuration file, with the lines it printed as the window would show them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "station/log_config.h"
#include "station/production_log.h"
#include "tests/cli/child_process.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;
using Result = ChildProcess::Result;

// What the companion printed as lines of the information log ("> TIME text", and the log's blank
// line), in order; its result lines ("C1 /dev/pts/3: succeeded") are its own.
std::vector<std::string> LogLinesPrinted(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("> ")) lines.push_back(line);
  }
  return lines;
}

// A production log's lines (CR LF after each).
std::vector<std::string> FileLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text.substr(from, end - from));
  EXPECT_EQ(from, text.size()) << "a line without its CR LF in " << path;
  return lines;
}

class CliProductionLog : public ::testing::Test {
 protected:
  CliProductionLog() {
    DriverFileContent content;
    content.code = DummyDriverCode(1024);
    content.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
    fs::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(content));
    sim = std::make_unique<sim::testing::SimProcess>(
        std::vector<std::string>{"--units", "2", "--config-dir", dir.path().string()});
  }

  Result Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TARVEK_CLI_PATH, "--app-dir", dir.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess process(argv, dir.path().string());
    return process.Finish();
  }

  TempDir dir;
  std::unique_ptr<sim::testing::SimProcess> sim;
};

TEST_F(CliProductionLog, TheSystemsFileHoldsEveryLinePrinted) {
  dir.Write("job.hex", PatternHexFile(0x10001000, 4096, 3));
  const Result run = Cli({"auto", "--chip", "XMC1404-F064X0064", "job.hex"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir.path() / kSystemLogFolderName))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("GenKOR_")) << files[0];
  const std::vector<std::string> printed = LogLinesPrinted(run.out);
  ASSERT_GE(printed.size(), kSystemLogMinimumLines) << run.out;
  EXPECT_TRUE(printed.front().ends_with("Hello ZentroVuzU-MAR User! ------ ")) << printed.front();
  EXPECT_EQ(FileLines(files[0]), printed);
}

TEST_F(CliProductionLog, TheConfigurationFileChoosesTheCustomersFile) {
  const std::string logFile = dir.File("line3.log");
  dir.Write(kLogConfigFileName, "[ConfigLog]\r\nEnLog\r\nCustomer\r\nCusDef2\r\nSpcFile=" +
                                    logFile + "\r\n[EndCfg]\r\n");
  const Result first = Cli({"search"});
  ASSERT_EQ(first.status, 0) << first.err << first.out;
  const Result second = Cli({"search"});
  ASSERT_EQ(second.status, 0) << second.err << second.out;

  // Appended run after run, under the header the first run wrote.
  std::vector<std::string> expected{kAppendLogHeader};
  for (const Result* run : {&first, &second}) {
    const std::vector<std::string> printed = LogLinesPrinted(run->out);
    ASSERT_FALSE(printed.empty()) << run->out;
    expected.insert(expected.end(), printed.begin(), printed.end());
  }
  EXPECT_EQ(FileLines(logFile), expected);
  EXPECT_FALSE(fs::exists(dir.path() / kSystemLogFolderName));
}

}  // namespace
}  // namespace tarvek::testing
