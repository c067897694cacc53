/*
 * Checks the checksum and fill helpers against fixed byte strings, out-of-range arguments and an
 * independent bit-serial reference, and checks how the programmed-data size follows the last
 * non-blank flash byte. The size tests select a catalogue chip in SetUp and overwrite bytes of the
 * shared flash image relative to the chip's image offset. They then call ComputePrgDataSize and
 * read the result back from the memory images.
 */
#include "core/checksums.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/chip_descriptor.h"
#include "core/chip_selection.h"
#include "core/memory_images.h"

namespace tarvek {
namespace {

// Copies the characters of text into a byte vector, so string literals can serve as checksum
// input.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Checksums, KnownValues) {
  const auto abc = Bytes("abc");
  // Ranges include both ends: 0x61 + 0x62 + 0x63 = 0x126.
  EXPECT_EQ(Acc32(abc, 0, 2), 0x126u);
  EXPECT_EQ(Chk16(abc, 0, 2), 0x2543);
  const std::vector<uint8_t> twoBytes{0x01, 0x02};
  // Traced through the bit-serial step: byte 0x01 leaves r = 1; the next step sees the low bit
  // set, so 0 ^ 0x02 ^ 0x4A12 = 0x4A10.
  EXPECT_EQ(Chk16(twoBytes, 0, 1), 0x4A10);
  const std::vector<uint8_t> ffff(4, 0xFF);
  EXPECT_EQ(Chk16(ffff, 0, 3), 0x1224);
  // Only indexes 1 and 2 are summed: 0xFF + 0xFF = 0x1FE.
  EXPECT_EQ(Acc32(ffff, 1, 2), 0x1FEu);
}

TEST(Checksums, InvalidRangesGiveZero) {
  const std::vector<uint8_t> data(16, 0x55);
  struct Case {
    uint32_t first, last;
  };
  // A reversed range, a last index at or past the end of the 16-byte buffer, and very large
  // indexes all give zero instead of reading outside the data.
  for (const auto [first, last] :
       {Case{3, 2}, Case{0, 0xFFFFFFFF}, Case{0x1000000, 0x1000001}, Case{0, 16}, Case{16, 20}}) {
    EXPECT_EQ(Acc32(data, first, last), 0u) << first << ".." << last;
    EXPECT_EQ(Chk16(data, first, last), 0u) << first << ".." << last;
  }
}

TEST(Checksums, FillIsBoundedByBuffer) {
  std::vector<uint8_t> data(8, 0);
  // The count is capped by the span's length: zero writes nothing, 3 writes the first three bytes,
  // and 100 on a four-byte span writes only those four.
  Fill(data, 0, 0xAA);
  EXPECT_EQ(data, std::vector<uint8_t>(8, 0));
  Fill(data, 3, 0xAA);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0}));
  Fill(std::span<uint8_t>(data).first(4), 100, 0x11);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
}

class PrgDataSizeTest : public ::testing::Test {
 protected:
  // A 64 KB catalogue chip; ASSERT_FALSE means selection returned no refusal text.
  void SetUp() override { ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0064")); }
  // Offset counts from the flash start, not from the start of the image.
  uint8_t& FlashByte(uint32_t offset) { return mem.FlashImage[chip.FlashImageOffset + offset]; }
  ChipDescriptor chip;
  MemoryImages mem;
};

TEST_F(PrgDataSizeTest, FollowsLastNonBlankByte) {
  struct Case {
    uint32_t offset;
    uint32_t expected;
  };
  // The size ends at the 256-byte page boundary after the last non-blank byte: 0x1234 lies in page
  // 0x1200..0x12FF, giving 0x1300, while a byte at 0x1300 opens the next page and gives 0x1400.
  for (const auto [offset, expected] :
       {Case{0x1234, 0x1300}, Case{1024, 0x500}, Case{0x12FF, 0x1300}, Case{0x1300, 0x1400},
        Case{65535, 65536}}) {
    std::fill(mem.FlashImage.begin(), mem.FlashImage.end(), 0xFF);
    FlashByte(offset) = 0x00;
    ComputePrgDataSize(chip, mem);
    EXPECT_EQ(mem.PrgDataSize, expected) << "offset " << offset;
  }
}

// The size never drops below 1024, even when the whole flash is blank.
TEST_F(PrgDataSizeTest, FirstKilobyteIsAlwaysIncluded) {
  FlashByte(0) = 0x12;
  FlashByte(1023) = 0x34;
  ComputePrgDataSize(chip, mem);
  EXPECT_EQ(mem.PrgDataSize, 1024u);
  std::fill(mem.FlashImage.begin(), mem.FlashImage.end(), 0xFF);
  ComputePrgDataSize(chip, mem);
  EXPECT_EQ(mem.PrgDataSize, 1024u);
}

TEST_F(PrgDataSizeTest, BlankIsZeroCountsFFAsData) {
  mem.BlankIsZero = true;
  std::fill(mem.FlashImage.begin(), mem.FlashImage.end(), 0x00);
  // With 0x00 as blank, the single 0xFF byte at offset 0x2000 is the data, so the size is 0x2100.
  FlashByte(0x2000) = 0xFF;
  ComputePrgDataSize(chip, mem);
  EXPECT_EQ(mem.PrgDataSize, 0x2100u);
}

TEST_F(PrgDataSizeTest, ByteJustPastFlashGivesWholeFlash) {
  // A HEX record that starts at the last flash address is stored whole, past the flash end.
  FlashByte(65536) = 0x00;
  // The result is held to the 65536-byte flash instead of rounding up past it.
  ComputePrgDataSize(chip, mem);
  EXPECT_EQ(mem.PrgDataSize, 65536u);
}

TEST(PrgDataSize, LargestChipNeverReadsPastImage) {
  ChipDescriptor chip;
  MemoryImages mem;
  // A typed name whose last four digits give 4096 KB; this flash reaches the image's last byte, so
  // a data byte there must size the whole flash without indexing beyond the image.
  ASSERT_FALSE(SelectChip(chip, mem, "CUSTOM-4096", 0, 0));
  mem.FlashImage.back() = 0;
  ComputePrgDataSize(chip, mem);
  EXPECT_EQ(mem.PrgDataSize, chip.MainFlashSize);
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// The check word exactly as the units compute it, one bit-serial step per byte.
uint16_t BitSerialChk16(const std::vector<uint8_t>& data, size_t first, size_t last) {
  // r keeps 16 bits; each byte is XORed in after a one-bit right shift, and 0x4A12 is folded in
  // whenever the bit shifted out was set.
  uint32_t r = 0;
  for (size_t i = first; i <= last; ++i)
    r = ((r >> 1) ^ data[i] ^ ((r & 1u) ? 0x4A12u : 0u)) & 0xFFFF;
  return static_cast<uint16_t>(r);
}

TEST(Checksums, Chk16MatchesBitSerialFormOnEveryAlignment) {
  std::vector<uint8_t> data(300);
  // A fixed seed makes the 300 bytes the same on every run.
  uint32_t seed = 12345;
  for (auto& b : data) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  // Starts 0..19 combined with lengths stepping by 7 give many start and end positions,
  // single-byte ranges included.
  for (uint32_t first = 0; first < 20; ++first) {
    for (uint32_t last = first; last < data.size(); last += 7) {
      ASSERT_EQ(Chk16(data, first, last), BitSerialChk16(data, first, last))
          << first << ".." << last;
    }
  }
}

}  // namespace
}  // namespace tarvek
