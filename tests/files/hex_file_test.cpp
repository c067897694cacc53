#include "files/hex_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "files/file_error.h"
#include "files/hex_text.h"
#include "tests/files/chip_fixture.h"

namespace tarvek {
namespace {

using testing::ChipFixture;

class HexRecords : public ChipFixture {
 protected:
  uint8_t Parse(std::string_view line) { return ParseHexRecord(line, state, target); }
  HexReaderState state;
};

TEST_F(HexRecords, StatusOfEachKindOfLine) {
  Parse(":020000041000EA");
  struct Case {
    const char* line;
    uint8_t status;
  };
  for (const auto [line, status] : {
           Case{":0410000001020304E2", 0},   // data in the flash
           Case{":0410000001020304E3", 4},   // checksum off by one
           Case{"0410000001020304E2", 1},    // no colon
           Case{" :0410000001020304E2", 1},  // leading blank
           Case{":00000001FF", 0},           // end of file, no checksum test
           Case{":00000001ff", 0},
           Case{":0000000000", 0},      // zero count is accepted whatever follows
           Case{":02000001AABB00", 0},  // types 01, 03, 05 are ignored
           Case{":0400000312345678E7", 0},
           Case{":04000005000000FFF8", 0},
           Case{":0100000600F9", 5},
           Case{":01000010FFF0", 5},
           Case{":020010040000EA", 3},  // base record with an address field
           Case{":02001002000000", 3},
           Case{":020000041000EB", 4},    // base record checksum
           Case{":0410000001020304", 4},  // checksum missing
           Case{":04100000010203", 4},    // line shorter than its count
           Case{":FF10000000", 4},
           Case{":0410", 4},
           Case{":", 4},
           Case{":0410000001020304e2", 0},  // lower case
           Case{":04100000010G0304E2", 4},  // 'G' reads as 16 and spoils the sum
       }) {
    EXPECT_EQ(Parse(line), status) << line;
  }
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(HexRecords, BaseRecordsAddUp) {
  EXPECT_EQ(Parse(":020000040000FA"), 0);
  EXPECT_EQ(state.LinearBase, 0u);
  EXPECT_EQ(Parse(":020000041000EA"), 0);
  EXPECT_EQ(state.LinearBase, 0x10000000u);
  EXPECT_EQ(Parse(":01100000559A"), 0);
  EXPECT_EQ(FlashAt(0x10001000), 0x55);

  // Segment 0x0100 adds 0x1000 to the linear base: the record at 0x0800 lands at 0x10001800.
  EXPECT_EQ(Parse(":020000020100FB"), 0);
  EXPECT_EQ(state.SegmentBase, 0x1000u);
  EXPECT_EQ(Parse(":01080000AA4D"), 0);
  EXPECT_EQ(FlashAt(0x10001800), 0xAA);
  EXPECT_EQ(state.Lowest, 0x10001000u);
  EXPECT_EQ(state.Highest, 0x10001800u);
  EXPECT_EQ(state.DataSum, 0x55u + 0xAA);
}

// A base record with a wrong checksum is reported, but its base is taken: after the operator's OK
// the data records behind it land where the file meant them to.
TEST_F(HexRecords, ABaseRecordWithAWrongChecksumStillSetsItsBase) {
  struct Case {
    const char* baseLine;
    uint32_t linear;
    uint32_t segment;
  };
  for (const auto [baseLine, linear, segment] : {
           Case{":020000041000EB", 0x10000000, 0},       // checksum EA
           Case{":020000020100FC", 0x10000000, 0x1000},  // checksum FB, after a good 04 record
       }) {
    SCOPED_TRACE(baseLine);
    state = HexReaderState{};
    if (segment != 0) {
      ASSERT_EQ(Parse(":020000041000EA"), 0);
    }
    EXPECT_EQ(Parse(baseLine), 4);
    EXPECT_EQ(state.LinearBase, linear);
    EXPECT_EQ(state.SegmentBase, segment);
    // Data at record address 0x2000: 0x10002000, or 0x10003000 behind the segment.
    EXPECT_EQ(Parse(":012000007768"), 0);
    EXPECT_EQ(FlashAt(0x10002000 + segment), 0x77);
  }
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(HexRecords, ABaseRecordTooShortForItsValueLeavesTheBase) {
  ASSERT_EQ(Parse(":020000041000EA"), 0);
  EXPECT_EQ(Parse(":0100000420DB"), 4);
  EXPECT_EQ(Parse(":02000004100"), 4);
  EXPECT_EQ(state.LinearBase, 0x10000000u);
}

TEST_F(HexRecords, OutsideChipIsReportedAndCounted) {
  // No linear base: address 0x0010 is outside the chip.
  EXPECT_EQ(Parse(":020010001122BB"), 7);
  EXPECT_EQ(op.messages, (std::vector<std::string>{"Address \"0x00000010\" is out of Chip!"}));
  EXPECT_EQ(state.DataSum, 0x33u);
  EXPECT_EQ(state.Lowest, 0xFFFFFFFFu);  // only stored records widen the range
  EXPECT_EQ(state.Highest, 0u);
  // A wrong checksum wins over "outside", after the box was shown.
  EXPECT_EQ(Parse(":020010001122BC"), 4);
  EXPECT_EQ(op.messages.size(), 2u);
  // Address 0 belongs to no region either.
  EXPECT_EQ(Parse(":0100000011EE"), 7);
}

TEST_F(HexRecords, RecordStartingAtFlashEndIsStoredWhole) {
  Parse(":020000041001E9");
  // 16 bytes from 0x10010FFF, the last flash byte: 15 of them lie past the flash end.
  std::string line = ":100FFF00";
  auto sum = static_cast<uint8_t>(0x10 + 0x0F + 0xFF);
  for (int i = 0; i < 16; ++i) {
    line += "A5";
    sum = static_cast<uint8_t>(sum + 0xA5);
  }
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", static_cast<uint8_t>(-sum));
  line += checksum;
  EXPECT_EQ(Parse(line), 0);
  EXPECT_EQ(FlashAt(0x10010FFF), 0xA5);
  EXPECT_EQ(mem.FlashImage[chip.FlashImageOffset + 65536 + 14], 0xA5);
  EXPECT_EQ(mem.FlashImage[chip.FlashImageOffset + 65536 + 15], 0xFF);
  EXPECT_EQ(state.Highest, 0x1001100Eu);
  // Stored, but the part past the flash is named: it will never be programmed.
  const std::vector<std::string> warning{
      "地址 0x10011000-0x1001100e 超出芯片Flash的地址空间，不会被编程！"};
  EXPECT_EQ(op.loadWarnings, warning);
  EXPECT_EQ(op.log, warning);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(HexRecords, RecordNearImageEndIsCutNotWrittenPast) {
  ChipDescriptor big;
  ASSERT_FALSE(SelectChip(big, mem, "CUSTOM-4096", 0, 0));
  ObjectTarget bigTarget{big, mem, op};
  HexReaderState bigState;
  EXPECT_EQ(ParseHexRecord(":020000041040AA", bigState, bigTarget), 0);
  // 0x10400FFF is the last image byte; the second data byte has nowhere to go.
  EXPECT_EQ(ParseHexRecord(":020FFF001122BD", bigState, bigTarget), 0);
  EXPECT_EQ(mem.FlashImage.back(), 0x11);
  EXPECT_EQ(mem.FlashImage.size(), MemoryImages::kFlashImageSize);
  EXPECT_EQ(
      op.loadWarnings,
      std::vector<std::string>{"地址 0x10401000-0x10401000 超出芯片Flash的地址空间，不会被编程！"});
}

TEST_F(HexRecords, DataOfBadChecksumIsAlreadyStored) {
  Parse(":020000041000EA");
  EXPECT_EQ(Parse(":0110000055FF"), 4);
  EXPECT_EQ(FlashAt(0x10001000), 0x55);
}

TEST_F(ChipFixture, LoadHexFileAsksPerBadLine) {
  const std::string file = dir.Write("a.hex",
                                     ":020000041000EA\r\n"
                                     "\r\n"
                                     ":0110000055FF\r\n"  // line 3: checksum
                                     ":00000001FF\r\n"
                                     "garbage\r\n"        // line 5: no colon
                                     ":011100006688\r\n"  // still read after the end record
                                     ":00FFFF0101\n");
  const auto result = LoadHexFile(file, target);
  EXPECT_EQ(op.lineErrors,
            (std::vector<std::string>{"Line 3 Data Error : 4.", "Line 5 Data Error : 1."}));
  EXPECT_FALSE(result.Aborted);
  EXPECT_EQ(result.BadLines, 2);
  EXPECT_EQ(FlashAt(0x10001100), 0x66);
  EXPECT_EQ(result.Lowest, 0x10001000u);
  EXPECT_EQ(result.Highest, 0x10001100u);
  EXPECT_EQ(result.DataSum, 0x55u + 0x66);
}

TEST_F(ChipFixture, AbortStopsReadingAtOnce) {
  const std::string file = dir.Write("a.hex",
                                     ":020000041000EA\n"
                                     ":0100000501F9\n"  // type 05, ignored
                                     ":01100000550F\n"  // bad checksum
                                     ":011100006688\n");
  op.lineErrorAnswers = {LineErrorAnswer::Abort};
  const auto result = LoadHexFile(file, target);
  EXPECT_TRUE(result.Aborted);
  EXPECT_EQ(op.lineErrors, (std::vector<std::string>{"Line 3 Data Error : 4."}));
  EXPECT_EQ(FlashAt(0x10001100), 0xFF);
}

TEST_F(ChipFixture, UnreadableHexFileThrows) {
  EXPECT_THROW(LoadHexFile(dir.File("missing.hex"), target), FileError);
  EXPECT_THROW(LoadHexFile(dir.path().string(), target), FileError);
  try {
    LoadHexFile(dir.File("missing.hex"), target);
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("missing.hex"), std::string::npos);
  }
}

// The digits of four bytes at once, against the one-byte table, for every value in every place.
TEST(HexWriter, FourBytesAtOnceGiveTheDigitsOfEachByte) {
  for (int value = 0; value < 256; ++value) {
    for (size_t place = 0; place < 4; ++place) {
      uint8_t bytes[4] = {0x00, 0x5A, 0xFF, 0x09};
      bytes[place] = static_cast<uint8_t>(value);
      char digits[8];
      PutHexDigits4(digits, bytes);
      char expected[9];
      std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2],
                    bytes[3]);
      ASSERT_EQ(std::string(digits, 8), std::string(expected, 8)) << value << " at " << place;
    }
  }
}

TEST(HexWriter, SixtyFourKilobyteChipLayout) {
  std::vector<uint8_t> image(0x20000, 0xFF);
  const std::string text = FormatHexFile(image, 0x10000000, 0x10001000, 0x10010FFF);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  const std::string ff32(64, 'F');
  ASSERT_EQ(lines.size(), 1 + (0x10000 - 0x1000) / 32 + 1 + 0x1000 / 32 + 1);
  EXPECT_EQ(lines[0], ":020000041000EA");
  EXPECT_EQ(lines[1], ":20100000" + ff32 + "F0");
  EXPECT_EQ(lines[1 + 0x780 - 1].substr(0, 9), ":20FFE000");
  EXPECT_EQ(lines[1 + 0x780], ":020000041001E9");
  EXPECT_EQ(lines[2 + 0x780], ":20000000" + ff32 + "00");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), ":200FE000");
  EXPECT_EQ(lines.back(), ":00000001FF");
}

TEST(HexWriter, ShortRangeUsesSixteenByteRecordsAndPartialTail) {
  std::vector<uint8_t> image(0x100);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(FormatHexFile(image, 0, 0x03, 0x15),
            ":1000030003040506070809"
            "0A0B0C0D0E0F10111245\r\n"
            ":03001300131415AE\r\n"
            ":00000001FF\r\n");
}

TEST(HexWriter, UnalignedRecordsSplitAtSixtyFourKilobyteBoundary) {
  std::vector<uint8_t> image(0x30000, 0x00);
  const std::string text = FormatHexFile(image, 0, 0xFFF0, 0x1000F);
  EXPECT_EQ(text,
            ":020000040000FA\r\n"
            ":10FFF00000000000000000000000000000000000"
            "01\r\n"
            ":020000040001F9\r\n"
            ":1000000000000000000000000000000000000000"
            "F0\r\n"
            ":00000001FF\r\n");
}

}  // namespace
}  // namespace tarvek
