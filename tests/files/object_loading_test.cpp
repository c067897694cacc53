/*
 * Checks loading object and data-flash files into the memory images and saving them back.
 * LoadObject blanks the flash image, picks a reader by file extension, stores the data, and logs
 * addresses and checksums. LoadMoreObject adds to what is already loaded, and LoadEepData does the
 * same job for the data-flash image. Binary files take their address from the operator, so tests
 * queue those answers on the RecordingOperator before each call. Saving is refused until an object
 * is loaded.
 */
#include "files/object_loading.h"

#include <gtest/gtest.h>

#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/hex_file.h"

#include <algorithm>
#include "tests/files/chip_fixture.h"

namespace tarvek {
namespace {

using testing::ChipFixture;

// Produces count bytes counting up from first and wrapping after 0xFF, so Bytes(0x100, 1) ends
// with 0x00.
std::string Bytes(size_t count, uint8_t first) {
  std::string data(count, '\0');
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<char>(first + i);
  return data;
}

TEST_F(ChipFixture, LoadHexLogsSummaryAndChecksums) {
  const std::string file = dir.Write("Prog.hex",
                                     ":020000041000EA\n"
                                     ":0410000001020304E2\n"
                                     ":00000001FF\n");
  // Image index 0x5000 is inside the flash, so it shows that the load blanked the old contents.
  mem.FlashImage[0x5000] = 0x00;  // Load blanks what was there before
  ASSERT_TRUE(LoadObject(chip, mem, op, file));
  EXPECT_TRUE(chip.ObjFileLoaded);
  EXPECT_EQ(mem.FlashImage[0x5000], 0xFF);
  EXPECT_EQ(mem.ObjFileName, "Prog.hex");
  EXPECT_EQ(op.statusPanels[2], file);
  // The flash checksum covers the 1024-byte programmed size: four data bytes plus 1020 blank 0xFF
  // bytes. The file checksum is 1 + 2 + 3 + 4 = 0x0A.
  const uint32_t flashAcc = 1 + 2 + 3 + 4 + 0xFF * 1020;
  EXPECT_EQ(op.log, (std::vector<std::string>{
                        "文件 \"" + file + "\" 被加载！",
                        "",
                        "",
                        "目标文件首地址 = 0x10001000.",
                        "目标文件尾地址 = 0x10001003.",
                        "目标文件 ACC32 校验和 = 0x0000000a",
                        "芯片有效编程数据大小为：1024Bytes.",
                        "",
                        StrPrintf("目标芯片Flash ACC32校验和 = 0x%08x.", flashAcc),
                        StrPrintf("目标芯片ACC32校验和：0x%08x", flashAcc),
                    }));
  // Status panel 0 shows the file checksum and panel 2 the full path, while ObjFileName keeps only
  // the file name.
  EXPECT_EQ(op.statusPanels[0], "文件校验和：0x0000000a");
}

TEST_F(ChipFixture, ExtensionChoosesReaderWhateverItsCase) {
  const std::string hex = dir.Write("lower.hex",
                                    ":020000041000EA\n:0110000055"
                                    "9A\n");
  const std::string s37 = dir.Write("upper.S37", "S30610002000AA1F\n");
  const std::string mot = dir.Write("m.Mot", "S30610003000BBFE\n");
  ASSERT_TRUE(LoadObject(chip, mem, op, hex));
  ASSERT_TRUE(LoadMoreObject(chip, mem, op, s37));
  ASSERT_TRUE(LoadMoreObject(chip, mem, op, mot));
  EXPECT_EQ(FlashAt(0x10001000), 0x55);
  EXPECT_EQ(FlashAt(0x10002000), 0xAA);
  EXPECT_EQ(FlashAt(0x10003000), 0xBB);
  EXPECT_TRUE(op.lineErrors.empty());
  // Load more describes the last file only, and keeps the name of the first.
  EXPECT_EQ(mem.FileStartAddr, 0x10003000u);
  EXPECT_EQ(mem.FileAcc32, 0xBBu);
  EXPECT_EQ(mem.ObjFileName, "lower.hex");
  // The last non-blank byte across the three files is at 0x10003000, flash offset 0x2000, so the
  // size is 0x2100.
  EXPECT_EQ(mem.PrgDataSize, 0x2100u);
}

TEST_F(ChipFixture, UnknownExtensionIsRefusedAfterClearing) {
  mem.FlashImage[0x1000] = 0x12;
  const std::string file = dir.Write("prog.elf", "x");
  EXPECT_FALSE(LoadObject(chip, mem, op, file));
  EXPECT_FALSE(chip.ObjFileLoaded);
  // The image is cleared before the extension is checked, so a refused load still loses the
  // earlier data.
  EXPECT_EQ(mem.FlashImage[0x1000], 0xFF);
  EXPECT_EQ(op.messages, (std::vector<std::string>{"加载的文件格式或类型错误，请确认！"}));
  EXPECT_EQ(op.log.back(), "加载的文件格式或类型错误，请确认！");
}

TEST_F(ChipFixture, NoChipNoLoad) {
  ChipDescriptor none;
  const std::string file = dir.Write("a.hex", ":00000001FF\n");
  // Without a selected chip, each of the three loads is refused with a message and nothing is
  // logged.
  EXPECT_FALSE(LoadObject(none, mem, op, file));
  EXPECT_FALSE(LoadMoreObject(none, mem, op, file));
  EXPECT_FALSE(LoadEepData(none, mem, op, file));
  EXPECT_EQ(op.messages, std::vector<std::string>(3, "请先选择芯片型号！"));
  EXPECT_TRUE(op.log.empty());
}

TEST_F(ChipFixture, BinaryLandsAtChosenAddress) {
  const std::string file = dir.Write("a.bin", Bytes(0x100, 1));
  op.binOffsetAnswers = {0x10002000};
  ASSERT_TRUE(LoadObject(chip, mem, op, file));
  // The operator is first offered the flash start as the binary's address.
  EXPECT_EQ(op.events.front(), "bin-offset 0x10001000");
  EXPECT_EQ(chip.BinLoadAddr, 0x10002000u);
  // Address 0x10002000 is image index 0x2000, since the image starts at 0x10000000.
  EXPECT_EQ(mem.FlashImage[0x2000], 1);
  EXPECT_EQ(mem.FlashImage[0x20FF], 0x00);
  EXPECT_EQ(mem.FlashImage[0x2100], 0xFF);
  // Here FileStartAddr and FileEndAddr hold 0 and 0xFF, not flash addresses.
  EXPECT_EQ(mem.FileStartAddr, 0u);
  EXPECT_EQ(mem.FileEndAddr, 0xFFu);
  // The last byte is 0x00, which is non-blank, at flash offset 0x10FF, so the size rounds to
  // 0x1100.
  EXPECT_EQ(mem.PrgDataSize, 0x1100u);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(ChipFixture, BinaryAddressOutsideFlashIsRefusedBeforeAnything) {
  ASSERT_TRUE(LoadObject(chip, mem, op,
                         dir.Write("keep.hex",
                                   ":020000041000EA\n:0110000055"
                                   "9A\n")));
  const size_t logBefore = op.log.size();
  // Four addresses are tried: one byte below the flash start, one byte past its end, zero, and the
  // largest address.
  for (const uint32_t address : {0x10000FFFu, 0x10011000u, 0u, 0xFFFFFFFFu}) {
    op.binOffsetAnswers = {address};
    // The file does not even exist: nothing is read.
    EXPECT_FALSE(LoadObject(chip, mem, op, dir.File("missing.bin"))) << address;
  }
  EXPECT_EQ(FlashAt(0x10001000), 0x55);  // the refused Load cleared nothing
  EXPECT_TRUE(chip.ObjFileLoaded);
  EXPECT_EQ(op.messages,
            std::vector<std::string>(4, "目标文件地址超出芯片Flash的地址空间，请确认！"));
  EXPECT_EQ(op.log.size(), logBefore + 8);  // each: the "loaded" line and the refusal
}

TEST_F(ChipFixture, BinaryTooLongForTheRestOfTheFlashIsCut) {
  // 64 KB file at 0x10010F00: only 256 bytes fit before the flash ends.
  op.binOffsetAnswers = {0x10010F00};
  // Only 0x10011000 - 0x10010F00 = 256 bytes fit; the rest is dropped and reported once.
  ASSERT_TRUE(LoadObject(chip, mem, op, dir.Write("big.bin", std::string(65536, '\x5A'))));
  EXPECT_EQ(FlashAt(0x10010FFF), 0x5A);
  EXPECT_EQ(mem.FlashImage[4096 + 65536], 0xFF);
  // The file checksum counts only the stored bytes: 0x5A × 256.
  EXPECT_EQ(mem.FileAcc32, 0x5Au * 256);
  EXPECT_EQ(mem.FileEndAddr, 256u);
  EXPECT_EQ(op.messages,
            (std::vector<std::string>{"目标文件地址超出芯片Flash的地址空间，请确认！"}));
  // The last stored byte is the last flash byte, so the size is the whole flash.
  EXPECT_EQ(mem.PrgDataSize, 65536u);
}

TEST_F(ChipFixture, UnreadableFileThrows) {
  // A missing file throws FileError for both the text reader and the binary reader.
  EXPECT_THROW(LoadObject(chip, mem, op, dir.File("none.hex")), FileError);
  EXPECT_THROW(LoadObject(chip, mem, op, dir.File("none.bin")), FileError);
}

TEST_F(ChipFixture, EepDataLoad) {
  // A 256-byte data flash is set up by hand, since no catalogue chip has one.
  chip.EepSize = 0x100;
  chip.EepStartAddr = 0x10E00000;
  chip.EepEndAddr = 0x10E000FF;
  mem.EepImage[0x80] = 0x00;
  op.binOffsetAnswers = {0x10E00010};
  // From offset 0x10, only 0xF0 of the 0x200 bytes fit, so byte 0xEF of the file lands at index
  // 0xFF and the overflow is reported.
  ASSERT_TRUE(LoadEepData(chip, mem, op, dir.Write("e.BIN", Bytes(0x200, 0))));
  EXPECT_EQ(mem.EepImage[0x10], 0x00);
  EXPECT_EQ(mem.EepImage[0xFF], 0xEF);
  EXPECT_EQ(mem.EepImage[0x100], 0xFF);  // past the data flash: not written
  EXPECT_EQ(mem.EepImage[0x0F], 0xFF);   // blanked before loading
  EXPECT_EQ(op.messages, (std::vector<std::string>{"目标文件地址超出芯片EEP的地址空间，请确认！"}));
  EXPECT_EQ(op.log[op.log.size() - 3], "加载EEP文件尾地址 = 0x000000f0.");
  // Loading data flash turns on its erase option and ends by showing the data-flash view.
  EXPECT_EQ(op.events.back(), "eep-view");
  EXPECT_NE(std::find(op.events.begin(), op.events.end(), "erase-eep on"), op.events.end());

  op.messages.clear();
  op.binOffsetAnswers = {0x10E00100};
  // 0x10E00100 is one past the data-flash end, so the load is refused before the image is blanked
  // or the file is opened.
  EXPECT_FALSE(LoadEepData(chip, mem, op, dir.File("missing.bin")));
  EXPECT_EQ(mem.EepImage[0x10], 0x00);  // refused before blanking
  // Data flash takes binary files only, so an S-record file is refused as the wrong format.
  EXPECT_FALSE(LoadEepData(chip, mem, op, dir.Write("e.s37", "S9030000FC\n")));
  EXPECT_EQ(op.messages, (std::vector<std::string>{"目标文件地址超出芯片EEP的地址空间，请确认！",
                                                   "加载的文件格式或类型错误，请确认！"}));
}

TEST_F(ChipFixture, SaveWritesWholeFlash) {
  // Before an object is loaded there is nothing to save.
  EXPECT_FALSE(SaveMemory(chip, mem, dir.File("none.bin"), SaveFormat::Binary));
  chip.ObjFileLoaded = true;
  mem.FlashImage[4096] = 0x42;
  ASSERT_TRUE(SaveMemory(chip, mem, dir.File("all.bin"), SaveFormat::Binary));
  const std::string bin = dir.Read("all.bin");
  // The binary holds exactly the 64 KB flash, starting at image index 4096.
  ASSERT_EQ(bin.size(), 65536u);
  EXPECT_EQ(bin[0], '\x42');
  ASSERT_TRUE(SaveMemory(chip, mem, dir.File("all.hex"), SaveFormat::IntelHex));
  EXPECT_EQ(dir.Read("all.hex").substr(0, 26), ":020000041000EA\r\n:20100000");
  ASSERT_TRUE(SaveMemory(chip, mem, dir.File("all.mot"), SaveFormat::SRecord));
  // Each S3 record holds 0x25 = 37 bytes: 4 of address, 32 of data and one checksum; this one
  // starts at 0x10001000 with 0x42 first.
  EXPECT_EQ(dir.Read("all.mot").substr(0, 16),
            "S325100010004"
            "2FF");
  SaveEepData(chip, mem, dir.File("eep.bin"));
  // With no data flash, the saved data-flash file is empty.
  EXPECT_EQ(dir.Read("eep.bin").size(), 0u);
  // A path inside a missing directory throws FileError.
  EXPECT_THROW(SaveMemory(chip, mem, dir.File("no/such/dir.bin"), SaveFormat::Binary), FileError);
}

TEST(SaveFormat, FromName) {
  EXPECT_EQ(SaveFormatForName("a.BIN"), SaveFormat::Binary);
  // Only the file name's extension matters, in any case; a dot in a directory name is not taken as
  // one.
  EXPECT_EQ(SaveFormatForName("dir.x/a.hex"), SaveFormat::IntelHex);
  for (const char* name : {"a.s19", "a.S37", "a.mot"}) {
    EXPECT_EQ(SaveFormatForName(name), SaveFormat::SRecord) << name;
  }
  // An unknown extension, or a name with no extension, gives no format.
  EXPECT_FALSE(SaveFormatForName("a.txt"));
  EXPECT_FALSE(SaveFormatForName("hex"));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

using testing::ChipFixture;

// A data flash described larger than the image (as a project file could): a binary placed near
// its end fills the image to its last byte and no further.
TEST_F(ChipFixture, EepRegionLargerThanImageIsBoundedByTheImage) {
  chip.EepStartAddr = 0x10E00000;
  chip.EepSize = 0x20000;
  chip.EepEndAddr = chip.EepStartAddr + chip.EepSize - 1;
  // This is index 0xFFF0 of the data-flash image; of the 64 bytes, only the 16 up to its last
  // index 0xFFFF fit.
  op.binOffsetAnswers = {0x10E0FFF0};
  ASSERT_TRUE(LoadEepData(chip, mem, op, dir.Write("e.bin", std::string(64, '\x11'))));
  EXPECT_EQ(mem.EepImage[0xFFF0], 0x11);
  EXPECT_EQ(mem.EepImage[0xFFFF], 0x11);
  EXPECT_EQ(mem.EepImage.size(), MemoryImages::kEepImageSize);
  EXPECT_EQ(op.messages, (std::vector<std::string>{"目标文件地址超出芯片EEP的地址空间，请确认！"}));

  op.binOffsetAnswers = {0x10E10010};  // inside the described region, past the image
  ASSERT_TRUE(LoadEepData(chip, mem, op, dir.Write("f.bin", std::string(4, '\x22'))));
  // The address is inside the described region but beyond the image, so the load succeeds yet
  // stores nothing and the file checksum stays zero.
  EXPECT_EQ(mem.EepFileAcc32, 0u);
}

}  // namespace
}  // namespace tarvek
