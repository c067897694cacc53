/*
 * Checks SimChip's flash rules on a chip sized by ChipGeometry. A new chip reads erased,
 * programming can only clear bits and stops at the flash end, and page and mass erase set bytes
 * back to 0xFF. Reads beyond a region return 0xFF, while preloading, option data and chip info
 * bypass those rules.
 */
#include "sim/sim_chip.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tarvek::sim {
namespace {

// 8 KB of main flash plus 1 KB of data flash at 0x10E00000.
ChipGeometry WithEep() {
  ChipGeometry g = ChipGeometry::WithFlashKb(8);
  g.eepStart = 0x10E00000;
  g.eepSize = 1024;
  return g;
}

TEST(SimChip, NewChipIsErased) {
  const SimChip chip(WithEep());
  EXPECT_EQ(chip.MainFlash().size(), 8192u);
  EXPECT_EQ(chip.DataFlash().size(), 1024u);
  EXPECT_TRUE(chip.IsBlank());
  // 0xF8C3 is the BMI that an untouched chip reports.
  EXPECT_EQ(chip.Bmi(), 0xF8C3);
}

TEST(SimChip, ProgrammingOnlyClearsBits) {
  SimChip chip(ChipGeometry::WithFlashKb(8));
  const std::array<uint8_t, 3> first{0xF0, 0x3C, 0xFF};
  const std::array<uint8_t, 3> second{0x0F, 0x3F, 0x81};
  chip.ProgramMain(0x100, first);
  // Programming ANDs into what is already there: 0xF0 & 0x0F = 0x00, 0x3C & 0x3F = 0x3C, 0xFF &
  // 0x81 = 0x81.
  chip.ProgramMain(0x100, second);
  EXPECT_EQ(chip.MainFlash()[0x100], 0x00);
  EXPECT_EQ(chip.MainFlash()[0x101], 0x3C);
  EXPECT_EQ(chip.MainFlash()[0x102], 0x81);
  EXPECT_FALSE(chip.IsBlank());
}

TEST(SimChip, ProgrammingStopsAtTheFlashEnd) {
  SimChip chip(ChipGeometry::WithFlashKb(8));
  const std::vector<uint8_t> data(16, 0x00);
  // The return value is the count written, here only the 4 bytes before the end.
  EXPECT_EQ(chip.ProgramMain(8192 - 4, data), 4u);
  EXPECT_EQ(chip.ProgramMain(8192, data), 0u);
  EXPECT_EQ(chip.MainFlash()[8191], 0x00);
}

TEST(SimChip, PageEraseTouchesOnlyItsPage) {
  SimChip chip(WithEep());
  const std::vector<uint8_t> zeros(8192, 0x00);
  chip.ProgramMain(0, zeros);
  chip.ProgramData(0, std::vector<uint8_t>(1024, 0x00));
  // An address inside a page erases that whole 256-byte page; since main flash starts at
  // 0x10001000, that is main offsets 0x100 to 0x1FF here.
  EXPECT_TRUE(chip.ErasePage(0x10001000 + 0x1FF));
  EXPECT_EQ(chip.MainFlash()[0xFF], 0x00);
  EXPECT_EQ(chip.MainFlash()[0x100], 0xFF);
  EXPECT_EQ(chip.MainFlash()[0x1FF], 0xFF);
  EXPECT_EQ(chip.MainFlash()[0x200], 0x00);
  EXPECT_TRUE(chip.ErasePage(0x10E00000 + 0x300));
  EXPECT_EQ(chip.DataFlash()[0x2FF], 0x00);
  EXPECT_EQ(chip.DataFlash()[0x300], 0xFF);
  // An address outside both flashes erases nothing and returns false.
  EXPECT_FALSE(chip.ErasePage(0x20000000));
}

TEST(SimChip, MassEraseClearsDataAndProtection) {
  SimChip chip(WithEep());
  chip.ProgramMain(10, std::vector<uint8_t>(4, 0x12));
  chip.ProgramData(10, std::vector<uint8_t>(4, 0x34));
  chip.SetReadProtected(true);
  chip.SetWriteProtected(true);
  chip.EraseAll();
  EXPECT_TRUE(chip.IsBlank());
  EXPECT_FALSE(chip.ReadProtected());
  EXPECT_FALSE(chip.WriteProtected());
}

TEST(SimChip, DataFlashCountsForBlank) {
  SimChip chip(WithEep());
  chip.ProgramData(1023, std::vector<uint8_t>{0xFE});
  EXPECT_FALSE(chip.IsBlank());
}

TEST(SimChip, ReadsPastTheEndLookErased) {
  SimChip chip(ChipGeometry::WithFlashKb(8));
  chip.ProgramMain(8190, std::vector<uint8_t>{0x11, 0x22});
  std::vector<uint8_t> out(4);
  chip.ReadMain(8190, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x22, 0xFF, 0xFF}));
  // This geometry has no data flash, so every byte read from it is 0xFF.
  chip.ReadData(0, out);  // no data flash at all
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0xFF));
}

TEST(SimChip, ReadByAddressMapsBothFlashes) {
  SimChip chip(WithEep());
  chip.ProgramMain(0, std::vector<uint8_t>{0xA1, 0xA2});
  chip.ProgramData(0, std::vector<uint8_t>{0xB1});
  std::vector<uint8_t> out(4);
  // Main flash begins at 0x10001000, and the two bytes below it read 0x00 here.
  chip.ReadAddress(0x10000FFE, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x00, 0xA1, 0xA2}));
  chip.ReadAddress(0x10E00000, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xB1, 0xFF, 0xFF, 0xFF}));
}

TEST(SimChip, PreloadOverwritesWithoutFlashRules) {
  SimChip chip(ChipGeometry::WithFlashKb(8));
  chip.ProgramMain(0, std::vector<uint8_t>{0x00});
  chip.PreloadMain(0, std::vector<uint8_t>{0x5A});
  EXPECT_EQ(chip.MainFlash()[0], 0x5A);
}

TEST(SimChip, OptionDataCarriesTheBmi) {
  SimChip chip;
  std::vector<uint8_t> option(1024, 0xEE);
  option[0] = 0xC1;
  option[1] = 0xF9;
  // The first two option bytes form the BMI, low byte first; the rest are kept as given.
  chip.WriteOptionData(option);
  EXPECT_EQ(chip.Bmi(), 0xF9C1);
  EXPECT_EQ(chip.OptionData()[2], 0xEE);
}

TEST(SimChip, ChipInfoIsReplaceable) {
  SimChip chip;
  EXPECT_EQ(chip.ChipInfo().size(), 512u);
  chip.SetChipInfo(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(chip.ChipInfo()[2], 3);
  // A shorter replacement reads 0 past its end.
  EXPECT_EQ(chip.ChipInfo()[3], 0);
}

}  // namespace
}  // namespace tarvek::sim
