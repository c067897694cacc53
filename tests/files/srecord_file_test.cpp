/*
 * Feeds single S-record lines to ParseSRecord with a state that accumulates Lowest, Highest and
 * DataSum, and data that lands in the fixture's memory images through its target. The status codes
 * seen here are 0 for accepted, 1 for a line not starting with 'S', 2 for an unknown record type,
 * 4 for a length or checksum error, and 7 for a record outside the chip. LoadSRecordFile is
 * checked for its per-line error report, and FormatSRecordFile for its record widths and
 * terminators.
 */
#include "files/srecord_file.h"

#include <gtest/gtest.h>

#include "tests/files/chip_fixture.h"

namespace tarvek {
namespace {

using testing::ChipFixture;

class SRecords : public ChipFixture {
 protected:
  uint8_t Parse(std::string_view line) { return ParseSRecord(line, state, target); }
  SRecordReaderState state;
};

TEST_F(SRecords, StatusOfEachKindOfLine) {
  struct Case {
    const char* line;
    uint8_t status;
  };
  for (const auto [line, status] : {
           // The checksum makes the bytes from the count onward add up to 0xFF. Here the count,
           // address and data sum to 0x33, so the checksum is 0xCC, and the next line's 0xCD fails
           // with 4.
           Case{"S3091000100001020304CC", 0},  // S3 into the flash
           Case{"S3091000100001020304CD", 4},
           Case{"S207100010010203D2", 7},  // 0x100010 lies outside the chip
           Case{"S1050010AABB85", 7},
           Case{"X30910001000010203045B", 1},
           Case{"S40910001000010203045B", 2},
           Case{"SA0910001000010203045B", 2},
           Case{"S9030000FC", 0},
           Case{"S9030000FF", 0},  // termination and header records are not checked
           Case{"S5030001FF", 0},
           Case{"S00600004844521B", 0},
           Case{"S70500000000FA", 0},
           Case{"S804000000FB", 0},
           Case{"S309100010000102030", 4},  // shorter than its count
           Case{"S304100010", 4},           // count too small for address and checksum
           Case{"S3", 4},
           Case{"s30910001000010203045B", 1},
           Case{"S3091000100001020304cc", 0},
       }) {
    EXPECT_EQ(Parse(line), status) << line;
  }
  // Only the two out-of-chip records produce messages. The S2 address is 24 bits and the S1
  // address is 16 bits.
  EXPECT_EQ(op.messages, (std::vector<std::string>{"Address \"0x00100010\" is out of Chip!",
                                                   "Address \"0x00000010\" is out of Chip!"}));
}

TEST_F(SRecords, RangeIncludesRecordsOutsideChipAndDescendingOrder) {
  EXPECT_EQ(Parse("S30910002000AABBCCDDB8"), 0);
  EXPECT_EQ(Parse("S3091000100001020304CC"), 0);
  EXPECT_EQ(Parse("S1050010AABB85"), 7);
  // The range and sum still count the out-of-chip S1 record at 0x10, and they do not depend on the
  // order of the records.
  EXPECT_EQ(state.Lowest, 0x10u);
  EXPECT_EQ(state.Highest, 0x10002003u);
  EXPECT_EQ(state.DataSum, 0xAAu + 0xBB + 0xCC + 0xDD + 1 + 2 + 3 + 4 + 0xAA + 0xBB);
  EXPECT_EQ(FlashAt(0x10002003), 0xDD);
  EXPECT_EQ(FlashAt(0x10001000), 0x01);
}

// A record that starts inside a region and runs past its end is stored as far as the image goes,
// and the addresses past the region, which will never be programmed, are named.
TEST_F(SRecords, RecordsRunningPastTheirRegionAreNamed) {
  chip.EepSize = 0x100;
  chip.EepStartAddr = 0x10E00000;
  chip.EepEndAddr = 0x10E000FF;
  EXPECT_EQ(Parse("S30910010FF001020304DC"), 0);  // ends 0x10010FF3, inside the flash
  // This record covers 0x10010FFE..0x10011001, with two bytes inside the flash and two past it.
  // All four are still stored in the image.
  EXPECT_EQ(Parse("S30910010FFE01020304CE"), 0);
  EXPECT_EQ(Parse("S30910E000FE01020304FE"), 0);
  EXPECT_EQ(FlashAt(0x10010FFF), 0x02);
  EXPECT_EQ(FlashAt(0x10011001), 0x04);
  // Data-flash index 0x101 is 0x10E00101 - 0x10E00000, two bytes past the 0x100-byte region.
  EXPECT_EQ(mem.EepImage[0x101], 0x04);
  EXPECT_EQ(
      op.loadWarnings,
      (std::vector<std::string>{"地址 0x10011000-0x10011001 超出芯片Flash的地址空间，不会被编程！",
                                "地址 0x10e00100-0x10e00101 超出芯片EEP的地址空间，不会被编程！"}));
  // Bytes that run past a region are warned about, not reported as out of chip.
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(ChipFixture, LoadSRecordFileSkipsShortLinesAndAsks) {
  const std::string file = dir.Write("a.s19",
                                     "S00600004844521B\r\n"
                                     "\r\n"
                                     "S3\r\n"                      // shorter than 3: skipped
                                     "S30910001000010203045C\r\n"  // line 4: checksum
                                     "S3091000100405060708B8\r\n"
                                     "S70500000000FA\r\n");
  const auto result = LoadSRecordFile(file, target);
  EXPECT_EQ(op.lineErrors, (std::vector<std::string>{"Line 4 Data Error : 4."}));
  EXPECT_EQ(FlashAt(0x10001000), 0x01);  // stored before the checksum was found wrong
  EXPECT_EQ(FlashAt(0x10001007), 0x08);
  EXPECT_EQ(result.Lowest, 0x10001000u);
  EXPECT_EQ(result.Highest, 0x10001007u);
}

TEST(SRecordWriter, EightKilobyteChipGivesS3Records) {
  std::vector<uint8_t> image(0x3000, 0x00);
  // 0x2000 bytes in 32-byte records make 256 S3 records. The count 0x25 is 37, which is 4 address
  // bytes, 32 data bytes and a checksum.
  const std::string text = FormatSRecordFile(image, 0x10000000, 0x10001000, 0x10002FFF);
  size_t records = 0;
  size_t pos = 0;
  std::string last;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    last = text.substr(pos, end - pos);
    if (last.rfind("S325", 0) == 0) ++records;
    pos = end + 2;
  }
  EXPECT_EQ(records, 256u);
  EXPECT_EQ(last, "S70500000000FA");
  EXPECT_EQ(text.substr(0, 14), "S3251000100000");
}

TEST(SRecordWriter, WidthFollowsLastAddressAndTailIsPartial) {
  std::vector<uint8_t> image(0x2000000, 0x11);
  struct Case {
    uint32_t first, last;
    const char* expected;
  };
  for (const auto& [first, last, expected] : {
           Case{0x10, 0x10, "S104001011DA\r\nS9030000FC\r\n"},
           Case{0x123456, 0x123457, "S20612345611113B\r\nS804000000FB\r\n"},
           Case{0x1000000, 0x1000000, "S3060100000011E7\r\nS70500000000FA\r\n"},
       }) {
    // The last address picks the record type, S1 up to 16 bits, S2 for 24 bits and S3 above that,
    // each with its matching S9, S8 or S7 terminator. A one- or two-byte range gives one short
    // record.
    EXPECT_EQ(FormatSRecordFile(image, 0, first, last), expected);
  }
}

}  // namespace
}  // namespace tarvek
