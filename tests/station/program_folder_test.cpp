// Where a station's files live: the folder named on the command line, a portable copy beside the
// program, the installed station folder, or the program's folder.
#include "station/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;

TEST(StationFolder, GivenThenPortableThenInstalledThenTheProgramsOwn) {
  TempDir dir;
  const std::string program = (dir.path() / "bin").string();
  const std::string system = (dir.path() / "var-lib").string();
  fs::create_directories(program);

  // Neither a portable copy nor an installed station: the program's folder, as always.
  EXPECT_EQ(StationFolder(std::nullopt, program, system), program + "/");
  // Installed: the station folder the package made.
  fs::create_directories(system);
  EXPECT_EQ(StationFolder(std::nullopt, program, system), system + "/");
  // A portable copy (connection file or driver folder beside the program) wins over it.
  dir.Write("bin/ConfigZpg.ini", "; units\n[Connection]\n");
  EXPECT_EQ(StationFolder(std::nullopt, program + "/", system), program + "/");
  fs::remove(dir.path() / "bin" / "ConfigZpg.ini");
  fs::create_directories(dir.path() / "bin" / "KorvatDRVs");
  EXPECT_EQ(StationFolder(std::nullopt, program, system), program + "/");
  // The command line's folder wins over everything.
  EXPECT_EQ(StationFolder("/srv/line7", program, system), "/srv/line7/");
}

TEST(WindowCommandLine, TheFolderOptionIsTakenOutAnywhere) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> appDir;
    std::vector<std::string> parameters;
    std::string error;
  };
  const Case cases[] = {
      {{}, std::nullopt, {}, ""},
      {{"job.pkv", "OFF"}, std::nullopt, {"job.pkv", "OFF"}, ""},
      {{"--app-dir", "/srv/line7", "job.pkv"}, "/srv/line7", {"job.pkv"}, ""},
      {{"job.pkv", "OFF", "--app-dir", "/srv/line7"}, "/srv/line7", {"job.pkv", "OFF"}, ""},
      {{"job.pkv", "--app-dir"}, std::nullopt, {"job.pkv"}, "--app-dir needs a folder"},
      {{"--app-dir", ""}, std::nullopt, {}, "--app-dir needs a folder"},
  };
  for (const Case& c : cases) {
    const WindowCommandLine line = ParseWindowCommandLine(c.arguments);
    EXPECT_EQ(line.appDir, c.appDir) << c.arguments.size();
    EXPECT_EQ(line.error, c.error) << c.arguments.size();
    if (c.error.empty()) {
      EXPECT_EQ(line.parameters, c.parameters) << c.arguments.size();
    }
  }
}

}  // namespace
}  // namespace tarvek::testing
