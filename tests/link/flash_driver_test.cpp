/*
 * Tests the flash driver loader: mapping a chip name to its driver file, reading, descrambling and
 * checking that file into a fixed FlashDriver image with a plain copy written to the work
 * directory, and slicing per-operation routines out of the loaded image into a record. Each
 * LoadFlashDriver test writes a file under a fresh app directory's KorvatDRVs folder and then
 * calls Load, and failures are seen through the RecordingOperator's messages and log. The
 * AppendDriverRoutine tests skip loading and copy a plain driver file straight into the image, so
 * the routine table they read is the one PlainDriverFile built.
 */
#include "files/flash_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/driver_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::DriverFile;
using testing::DriverFileContent;
using testing::DummyDriverCode;
using testing::PlainDriverFile;
using testing::ReadBytes;
using testing::RecordingOperator;
using testing::TempDir;
using testing::WriteBytes;

constexpr const char* kChip = "XMC1100-T038x0064";
constexpr const char* kCheckError = "Driver Data Check Error, File may be corrupted!";

struct DriverFileForCase {
  const char* chip;
  const char* appDir;
  const char* path;  // empty: no driver, with the message
};

// Only names starting with upper-case XMC1 get a driver. The path is the app directory with a
// slash added when it lacks one, and an empty directory gives a relative path.
TEST(DriverFileFor, Cases) {
  const std::vector<DriverFileForCase> cases = {
      {"XMC1100-T038x0064", "/opt/tarvek/", "/opt/tarvek/KorvatDRVs/FDrvXMC1X.ZDR"},
      {"XMC1404-Q064x0200", "/opt/tarvek", "/opt/tarvek/KorvatDRVs/FDrvXMC1X.ZDR"},
      {"XMC1", "/", "/KorvatDRVs/FDrvXMC1X.ZDR"},
      {"XMC1100", "", "KorvatDRVs/FDrvXMC1X.ZDR"},
      {"xmc1100-T038x0064", "/opt/tarvek/", ""},
      {"XMC4500-F100x1024", "/opt/tarvek/", ""},
      {"XMC", "/opt/tarvek/", ""},
      {"", "/opt/tarvek/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    RecordingOperator op;
    EXPECT_EQ(DriverFileFor(c.chip, c.appDir, op), c.path);
    // Each empty path must come with exactly one message, and each found path with none.
    if (std::string(c.path).empty()) {
      EXPECT_EQ(op.messages, std::vector<std::string>{"Error Chip or Driver not exists!"});
    } else {
      EXPECT_TRUE(op.messages.empty());
    }
  }
}

class LoadFlashDriverTest : public ::testing::Test {
 protected:
  LoadFlashDriverTest() {
    std::filesystem::create_directories(appDir.path() / "KorvatDRVs");
    std::filesystem::create_directories(workDir.path());
  }

  std::string DriverPath() const { return appDir.File("KorvatDRVs/FDrvXMC1X.ZDR"); }
  std::string CopyPath() const { return workDir.File("TstD.x"); }
  // Load always passes the app directory with a trailing slash and the work directory without one.
  // The copy lands in TstD.x in the work directory.
  bool Load(const char* chip = kChip) {
    return LoadFlashDriver(driver, chip, appDir.path().string() + "/", workDir.path().string(), op);
  }

  TempDir appDir;
  TempDir workDir;
  FlashDriver driver;
  RecordingOperator op;
};

TEST_F(LoadFlashDriverTest, GoodFileIsDecodedCheckedAndCopied) {
  DriverFileContent content;
  content.code = DummyDriverCode(700);
  const Bytes plain = PlainDriverFile(content);
  const Bytes file = DriverFile(content);
  ASSERT_NE(file, plain);  // the stored form really is scrambled
  WriteBytes(DriverPath(), file);

  EXPECT_TRUE(Load());
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(driver.DriverPath, DriverPath());
  EXPECT_EQ(driver.DriverSize, plain.size());
  EXPECT_EQ(Bytes(driver.DriverImage.begin(), driver.DriverImage.begin() + plain.size()), plain);
  // Past the last scrambled block the image keeps its fill.
  const size_t scrambledEnd = 32 + (plain.size() + 15) / 16 * 16;
  // 700 bytes of code plus the 104-byte header make 804 plain bytes. They round up to 816, and
  // adding 32 gives index 848, which must still hold 0xFF.
  EXPECT_EQ(driver.DriverImage[scrambledEnd], 0xFF);
  EXPECT_EQ(driver.DriverImage.back(), 0xFF);
  EXPECT_EQ(ReadBytes(CopyPath()), plain);
}

// With no code the file is the 104-byte header alone, starting with the KVFLSDRV magic, and its
// zero check word is accepted.
TEST_F(LoadFlashDriverTest, EmptyCodeWithZeroCheckWordPasses) {
  WriteBytes(DriverPath(), DriverFile(DriverFileContent{}));
  EXPECT_TRUE(Load());
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(driver.DriverSize, 104);
  const Bytes copy = ReadBytes(CopyPath());
  ASSERT_EQ(copy.size(), 104u);
  EXPECT_EQ(std::string(copy.begin(), copy.begin() + 8), "KVFLSDRV");
}

// Code of kDriverMaxFileSize - 104 bytes makes the file exactly kDriverMaxFileSize long, the
// largest size accepted.
TEST_F(LoadFlashDriverTest, LargestFileThatFitsTheImagePasses) {
  DriverFileContent content;
  content.code = DummyDriverCode(kDriverMaxFileSize - 104);
  WriteBytes(DriverPath(), DriverFile(content));
  EXPECT_TRUE(Load());
  EXPECT_EQ(driver.DriverSize, kDriverMaxFileSize);
  EXPECT_EQ(driver.DriverImage.size(), kDriverImageSize);
}

struct CorruptCase {
  const char* name;
  size_t at;  // index into the plain file, or past its end to append a byte
  uint8_t xorWith;
};

TEST_F(LoadFlashDriverTest, CorruptFilesFailTheCheck) {
  DriverFileContent content;
  content.code = DummyDriverCode(300);
  const std::vector<CorruptCase> cases = {
      {"magic", 3, 0x20},
      {"check word", 10, 0x01},
      {"code byte", 64 + 150, 0x80},
      {"code length", 12, 0x01},
      {"one byte too many", 300 + 104, 0},
  };
  // Byte 3 lies in the magic, 10 in the check word, 12 in the code length and 214 in the code.
  // Index 404 equals the plain size, so that case appends a byte instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes plain = PlainDriverFile(content);
    if (c.at >= plain.size()) {
      plain.push_back(0x00);  // the check word still matches: only the length is wrong
    } else {
      plain[c.at] ^= c.xorWith;
    }
    WriteBytes(DriverPath(), testing::ScrambleDriverFile(plain));
    // The copy and the messages are cleared each round, so every failed load must be seen to write
    // no copy and exactly one message.
    std::filesystem::remove(CopyPath());
    op.messages.clear();

    EXPECT_FALSE(Load());
    EXPECT_EQ(op.messages, std::vector<std::string>{kCheckError});
    EXPECT_FALSE(std::filesystem::exists(CopyPath()));
    // The image holds the descrambled file.
    EXPECT_EQ(Bytes(driver.DriverImage.begin(), driver.DriverImage.begin() + plain.size()), plain);
  }
}

// An empty file fails the same check and leaves the whole image at its 0xFF fill.
TEST_F(LoadFlashDriverTest, EmptyFileFailsTheCheck) {
  WriteBytes(DriverPath(), {});
  EXPECT_FALSE(Load());
  EXPECT_EQ(op.messages, std::vector<std::string>{kCheckError});
  EXPECT_EQ(driver.DriverImage, Bytes(kDriverImageSize, 0xFF));
}

// A file one byte over the limit is refused before anything is descrambled. The image keeps its
// 0xFF fill and DriverSize keeps the 1234 set beforehand.
TEST_F(LoadFlashDriverTest, FileTooLongForTheImageIsRefusedUntouched) {
  DriverFileContent content;
  content.code = DummyDriverCode(kDriverMaxFileSize - 104 + 1);
  WriteBytes(DriverPath(), DriverFile(content));
  driver.DriverSize = 1234;

  EXPECT_FALSE(Load());
  EXPECT_EQ(op.messages, std::vector<std::string>{kCheckError});
  ASSERT_EQ(op.log.size(), 1u);
  EXPECT_NE(op.log[0].find("16353"), std::string::npos);
  EXPECT_EQ(driver.DriverImage, Bytes(kDriverImageSize, 0xFF));
  EXPECT_EQ(driver.DriverSize, 1234);
  EXPECT_FALSE(std::filesystem::exists(CopyPath()));
}

// The image is zeroed first, so the test shows that a missing file resets it to 0xFF.
TEST_F(LoadFlashDriverTest, MissingFileNamesThePath) {
  std::fill(driver.DriverImage.begin(), driver.DriverImage.end(), 0x00);
  EXPECT_FALSE(Load());
  EXPECT_EQ(op.messages, std::vector<std::string>{"File \"" + DriverPath() +
                                                  "\" is not exists, please check it!"});
  EXPECT_EQ(driver.DriverImage, Bytes(kDriverImageSize, 0xFF));
}

// A lower-case chip name finds no driver even though the file exists. So both messages are shown,
// DriverPath stays empty and the image is reset to 0xFF.
TEST_F(LoadFlashDriverTest, ChipWithoutDriverShowsBothMessages) {
  WriteBytes(DriverPath(), DriverFile(DriverFileContent{}));
  std::fill(driver.DriverImage.begin(), driver.DriverImage.end(), 0x00);
  EXPECT_FALSE(Load("xmc1100-T038x0064"));
  EXPECT_EQ(op.messages, (std::vector<std::string>{"Error Chip or Driver not exists!",
                                                   "为发现指定的驱动文件，请确认！"}));
  EXPECT_TRUE(driver.DriverPath.empty());
  EXPECT_EQ(driver.DriverImage, Bytes(kDriverImageSize, 0xFF));
}

// A loaded driver with a routine for each table entry; the routines are slices of the code.
class AppendDriverRoutineTest : public ::testing::Test {
 protected:
  AppendDriverRoutineTest() {
    content.code = DummyDriverCode(1000);
    // Five routines, each an offset and length into the image, one of them empty.
    content.routines = {{{64, 10}, {100, 20}, {200, 0}, {300, 256}, {1000, 64}}};
    const Bytes plain = PlainDriverFile(content);
    std::copy(plain.begin(), plain.end(), driver.DriverImage.begin());
  }

  // Reads bytes straight from the image, for comparing with what was appended.
  Bytes Slice(size_t offset, size_t length) const {
    return Bytes(driver.DriverImage.begin() + static_cast<long>(offset),
                 driver.DriverImage.begin() + static_cast<long>(offset + length));
  }

  DriverFileContent content;
  FlashDriver driver;
};

TEST_F(AppendDriverRoutineTest, CopiesTheRoutineOfTheOperation) {
  struct Case {
    uint8_t state;
    size_t offset;
    size_t length;
  };
  // States 16, 42, 21 and 31 each pick one entry, and 25 and 26 share the fourth. Any other state
  // appends nothing and returns 0.
  const std::vector<Case> cases = {
      {16, 64, 10},   {42, 100, 20}, {21, 200, 0}, {25, 300, 256}, {26, 300, 256},
      {31, 1000, 64}, {32, 0, 0},    {240, 0, 0},  {3, 0, 0},      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Bytes record(600, 0xEE);
    EXPECT_EQ(AppendDriverRoutine(driver, c.state, record, 88), c.length);
    EXPECT_EQ(Bytes(record.begin() + 88, record.begin() + 88 + static_cast<long>(c.length)),
              Slice(c.offset, c.length));
    // The byte just before the position and the byte just past the routine must still hold 0xEE,
    // so nothing outside the routine is written.
    EXPECT_EQ(record[88 + c.length], 0xEE);
    EXPECT_EQ(record[87], 0xEE);
  }
}

// Even a record twice the image size stays untouched, so the refusal comes from the image bound
// and not from the record's size.
TEST_F(AppendDriverRoutineTest, AfterAFailedLoadNothingIsAppended) {
  FlashDriver failed;  // all 0xFF: every entry says offset 0xFFFF, length 0xFFFF
  for (const int state : {16, 42, 21, 25, 26, 31}) {
    Bytes record(kDriverImageSize * 2, 0xEE);
    EXPECT_EQ(AppendDriverRoutine(failed, static_cast<uint8_t>(state), record, 88), 0);
    EXPECT_EQ(record, Bytes(kDriverImageSize * 2, 0xEE));
  }
}

TEST_F(AppendDriverRoutineTest, RoutinesOutsideTheImageOrTheRecordAreNotAppended) {
  // Entry of the blank check ends exactly at the image's end: copied whole.
  driver.DriverImage[32] = 0x00;
  // Offset and length are 16-bit words stored low byte first, in bytes 32 to 35.
  driver.DriverImage[33] = 0x3F;  // offset 0x3F00
  driver.DriverImage[34] = 0x00;
  driver.DriverImage[35] = 0x01;  // length 0x100
  Bytes big(1024, 0xEE);
  EXPECT_EQ(AppendDriverRoutine(driver, 16, big, 10), 0x100);

  driver.DriverImage[32] = 0x01;  // offset 0x3F01: one byte past the image
  Bytes record(1024, 0xEE);
  EXPECT_EQ(AppendDriverRoutine(driver, 16, record, 10), 0);
  EXPECT_EQ(record, Bytes(1024, 0xEE));

  // The program routine is 256 bytes: it needs 256 + 2 bytes behind the position.
  Bytes exact(100 + 258, 0xEE);
  // 358 bytes are exactly enough. At 357 the routine is refused and the record is left unchanged.
  EXPECT_EQ(AppendDriverRoutine(driver, 25, exact, 100), 256);
  Bytes tight(100 + 257, 0xEE);
  EXPECT_EQ(AppendDriverRoutine(driver, 25, tight, 100), 0);
  EXPECT_EQ(tight, Bytes(357, 0xEE));
  // A position far past the record's end is refused too, and nothing is written.
  EXPECT_EQ(AppendDriverRoutine(driver, 25, tight, 5000), 0);
}

}  // namespace
}  // namespace tarvek
