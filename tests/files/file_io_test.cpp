// How a save replaces its file: whoever holds or links the old file keeps it whole, the name
// gets the complete new file, and no temporary file stays behind; a name that is no file is
// refused without being touched.
#include "files/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/file_error.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t FilesIn(const TempDir& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
}

TEST(WriteWholeFile, ReplacesTheFileWithoutTouchingTheOldOne) {
  TempDir dir;
  const std::string path = dir.File("out.hex");
  const std::string old(300000, 'o');
  WriteWholeFile(path, old);
  EXPECT_EQ(Read(path), old);

  // A second name for the old file, and a reader that opened it before the save.
  ASSERT_EQ(::link(path.c_str(), dir.File("kept").c_str()), 0);
  std::ifstream reader(path, std::ios::binary);
  const std::string fresh(200000, 'n');
  WriteWholeFile(path, fresh);

  EXPECT_EQ(Read(path), fresh);
  EXPECT_EQ(Read(dir.File("kept")), old);
  const std::string seen{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(seen, old);
  EXPECT_EQ(FilesIn(dir), 2u);  // out.hex and kept: no temporary file
}

TEST(WriteWholeFile, ANewFileAndANameThatIsNoFile) {
  TempDir dir;
  WriteWholeFile(dir.File("new.s37"), "S9030000FC\r\n");
  EXPECT_EQ(Read(dir.File("new.s37")), "S9030000FC\r\n");

  fs::create_directory(dir.File("folder"));
  std::ofstream(dir.File("folder/inside")) << "x";
  EXPECT_THROW(WriteWholeFile(dir.File("folder"), "data"), FileError);
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(Read(dir.File("folder/inside")), "x");
  EXPECT_EQ(FilesIn(dir), 2u);  // new.s37 and folder
}

}  // namespace
}  // namespace tarvek::testing
