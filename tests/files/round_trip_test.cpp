/*
 * Fills a catalogue chip's flash image with pseudo-random bytes seeded from the range ends, writes
 * one address range with the hex or S-record writer, and loads the file back through an
 * ObjectTarget. Each check compares the loader's reported lowest and highest addresses and byte
 * sum with the range, and requires every loaded byte inside the range to match and every byte
 * outside it to be 0xFF.
 */
#include <gtest/gtest.h>

#include <random>

#include "files/hex_file.h"
#include "files/srecord_file.h"
#include "tests/files/chip_fixture.h"

namespace tarvek {
namespace {

// Whatever the writers produce, the readers must load back byte for byte, over ranges that start
// and end off any record or 64 KB boundary.
class RoundTrip : public ::testing::Test {
 protected:
  // This test treats a false return from SelectCatalogueChip as a successful selection.
  void SetUp() override { ASSERT_FALSE(SelectCatalogueChip(chip, source, "XMC1302-Q040X0200")); }

  void Check(bool hex, uint32_t first, uint32_t last) {
    std::mt19937 random(first ^ last);
    for (auto& b : source.FlashImage) b = static_cast<uint8_t>(random());
    // base is the address of image byte 0, so address a lives at index a - base.
    const uint32_t base = chip.FlashStartAddr - chip.FlashImageOffset;
    const std::string file = dir.File(hex ? "out.hex" : "out.s37");
    if (hex) {
      WriteHexFile(file, source.FlashImage, base, first, last);
    } else {
      WriteSRecordFile(file, source.FlashImage, base, first, last);
    }
    MemoryImages loaded;
    testing::RecordingOperator op;
    ObjectTarget target{chip, loaded, op};
    const auto result = hex ? LoadHexFile(file, target) : LoadSRecordFile(file, target);
    EXPECT_TRUE(op.lineErrors.empty());
    EXPECT_EQ(result.Lowest, first);
    EXPECT_EQ(result.Highest, last);
    uint32_t sum = 0;
    for (uint32_t a = first; a <= last; ++a) sum += source.FlashImage[a - base];
    EXPECT_EQ(result.DataSum, sum);
    for (size_t i = 0; i < loaded.FlashImage.size(); ++i) {
      const uint32_t address = base + static_cast<uint32_t>(i);
      const uint8_t expected = address >= first && address <= last ? source.FlashImage[i] : 0xFF;
      ASSERT_EQ(loaded.FlashImage[i], expected) << std::hex << address;
    }
  }

  ChipDescriptor chip;
  MemoryImages source;
  testing::TempDir dir;
};

TEST_F(RoundTrip, WholeLargestFlash) {
  // 0x10001000..0x10032FFF is 0x32000 bytes, the whole 200 KB flash.
  Check(true, 0x10001000, 0x10032FFF);
  Check(false, 0x10001000, 0x10032FFF);
}

TEST_F(RoundTrip, OddRanges) {
  for (const auto& [first, last] : {std::pair{0x10001001u, 0x10001001u},
                                    {0x1000FFE1u, 0x10020022u},
                                    {0x10001003u, 0x1001FFFFu}}) {
    Check(true, first, last);
    Check(false, first, last);
  }
}

}  // namespace
}  // namespace tarvek
