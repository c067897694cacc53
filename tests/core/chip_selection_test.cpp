/*
 * Checks chip selection and the chip-change report. SelectCatalogueChip and SelectChip fill a
 * ChipDescriptor and the MemoryImages together, returning an empty optional on success and a
 * refusal text otherwise. ChipChange then writes the memory map to a RecordingOperator and calls
 * the given driver loader when the chip needs one. FindDataPastFlash scans the image beyond the
 * flash end for non-blank bytes. Each test builds a fresh descriptor and fresh images, so no state
 * carries between cases.
 */
#include "core/chip_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/chip_catalogue.h"
#include "tests/support/recording_operator.h"

namespace tarvek {
namespace {

using testing::RecordingOperator;

TEST(SelectChip, MemoryMapFromPartName) {
  struct Case {
    const char* part;
    uint32_t size;
    uint32_t end;
  };
  // The end address is FlashStartAddr + size - 1: 0x10001000 + 0x2000 - 1 = 0x10002FFF, and 204800
  // = 0x32000 gives 0x10032FFF.
  for (const auto [part, size, end] :
       {Case{"XMC1100-T016F0008", 8192, 0x10002FFF}, Case{"XMC1302-Q040X0200", 204800, 0x10032FFF},
        Case{"XMC1404-F064X0064", 65536, 0x10010FFF}}) {
    ChipDescriptor chip;
    MemoryImages mem;
    ASSERT_FALSE(SelectCatalogueChip(chip, mem, part));
    EXPECT_EQ(chip.MainFlashSize, size) << part;
    // Right after selection, the programmed-data size is the whole flash.
    EXPECT_EQ(mem.PrgDataSize, size);
    EXPECT_EQ(chip.FlashEndAddr, end);
    EXPECT_EQ(chip.FlashStartAddr, 0x10001000u);
    EXPECT_EQ(chip.FlashImageOffset, 4096u);
    EXPECT_EQ(chip.EepSize, 0u);
    // A chip with no data flash has size zero and both addresses set to 0xFFFFFFFF.
    EXPECT_EQ(chip.EepStartAddr, 0xFFFFFFFFu);
    EXPECT_EQ(chip.EepEndAddr, 0xFFFFFFFFu);
    EXPECT_EQ(chip.FlashPageSize, 256);
    EXPECT_TRUE(chip.ChipSelected);
    EXPECT_TRUE(chip.NeedFlashDriver);
    EXPECT_EQ(chip.ChipName, part);
  }
}

TEST(SelectChip, SeriesCodeIndexAndConfigBytes) {
  ChipDescriptor chip;
  MemoryImages mem;
  ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1302-T016X0008"));
  // XMC1302 belongs to the third series (code 2) and sits at position 5 of that series' part list.
  EXPECT_EQ(chip.ChipSeriesCode, 2);
  EXPECT_EQ(chip.ChipIndex, 5);
  EXPECT_EQ(chip.ChipFamilyCode, 0x58);
  EXPECT_EQ(chip.ChipTypeCode, 32);
  EXPECT_EQ(chip.ChipCfg, (std::array<uint8_t, 9>{128, 0, 0, 0, 1, 16, 0, 0, 10}));
  EXPECT_EQ(chip.BmiLow, 0xC3);
  EXPECT_EQ(chip.BmiHigh, 0xF8);
}

TEST(SelectChip, OptionDataHoldsBmiAndComplements) {
  ChipDescriptor chip;
  MemoryImages mem;
  ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0008"));
  // Bytes 0 and 1 hold BmiLow and BmiHigh, and bytes 16 and 17 hold their bitwise complements
  // (0xC3 to 0x3C, 0xF8 to 0x07); every other byte is 0xFF.
  for (size_t i = 0; i < mem.ChipOptionData.size(); ++i) {
    uint8_t expected = 0xFF;
    if (i == 0) expected = 0xC3;
    if (i == 1) expected = 0xF8;
    if (i == 16) expected = 0x3C;
    if (i == 17) expected = 0x07;
    ASSERT_EQ(mem.ChipOptionData[i], expected) << i;
  }
}

TEST(SelectChip, EveryCatalogueChipSelects) {
  for (const auto& series : ChipCatalogue()) {
    for (const auto part : series.Parts) {
      ChipDescriptor chip;
      MemoryImages mem;
      ASSERT_FALSE(SelectCatalogueChip(chip, mem, part)) << part;
      EXPECT_EQ(chip.FlashEndAddr - chip.FlashStartAddr + 1, chip.MainFlashSize);
      // Each part's flash fits inside the fixed-size flash image.
      EXPECT_LE(chip.FlashImageOffset + chip.MainFlashSize, mem.FlashImage.size());
    }
  }
}

TEST(SelectChip, TypedNameWithoutSizeChangesNothing) {
  ChipDescriptor chip;
  MemoryImages mem;
  ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0008"));
  // A marked option byte shows that a refused selection does not rebuild the option data.
  mem.ChipOptionData[5] = 0x12;
  const ChipDescriptor before = chip;
  const auto optionBefore = mem.ChipOptionData;
  // Each name is refused because its last four characters are not an accepted size: non-digits,
  // too short, empty, 0000, 9999, or an embedded space.
  for (const char* name : {"XMC1100-T016F00x8", "abc", "", "XMC1100-T016F0000", "XMC1100-T016F9999",
                           "XMC1100-T016F 064"}) {
    const auto refusal = SelectChip(chip, mem, name, 1, 3);
    ASSERT_TRUE(refusal) << name;
    EXPECT_NE(refusal->find("请确认"), std::string::npos);
    EXPECT_EQ(chip.ChipName, before.ChipName);
    EXPECT_EQ(chip.MainFlashSize, before.MainFlashSize);
    EXPECT_EQ(chip.ChipSeriesCode, before.ChipSeriesCode);
    EXPECT_EQ(chip.ChipIndex, before.ChipIndex);
    // Still the 8 KB from the earlier selection.
    EXPECT_EQ(mem.PrgDataSize, 8192u);
    EXPECT_EQ(mem.ChipOptionData, optionBefore);
  }
}

TEST(SelectChip, TypedNameIsTakenUnchanged) {
  ChipDescriptor chip;
  MemoryImages mem;
  // A typed name is kept verbatim; its last four digits 0032 give 32 × 1024 bytes, and the series
  // code and index come from the arguments.
  ASSERT_FALSE(SelectChip(chip, mem, "my board 0032", 3, 7));
  EXPECT_EQ(chip.ChipName, "my board 0032");
  EXPECT_EQ(chip.MainFlashSize, 32u * 1024);
  EXPECT_EQ(chip.ChipSeriesCode, 3);
  EXPECT_EQ(chip.ChipIndex, 7);
}

TEST(ChipChange, LogsMemoryMapAndLoadsDriver) {
  ChipDescriptor chip;
  MemoryImages mem;
  ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1404-F064X0064"));
  RecordingOperator op;
  int driverLoads = 0;
  // The loader's output lands between the size line and the address lines, as the recorded order
  // below shows.
  ChipChange(chip, chip.ChipName, op, [&] {
    ++driverLoads;
    op.Log("driver");
  });
  EXPECT_EQ(driverLoads, 1);
  // The log spells "Byte" in its size line while the view-reset event carries its own "No EEP"
  // status text; addresses are printed in lower-case hex.
  EXPECT_EQ(op.log, (std::vector<std::string>{
                        "Chip \"XMC1404-F064X0064\" has been selected!",
                        "Main Flash= 65536Byte, EEP= 0Bytes",
                        "driver",
                        "",
                        "目标芯片Main Flash大小   = 65536Bytes.",
                        "目标芯片Main Flash首地址 = 0x10001000.",
                        "目标芯片Main Flash尾地址 = 0x10010fff.",
                    }));
  EXPECT_EQ(op.events,
            (std::vector<std::string>{"views-reset eep=0 \"Main Flash= 65536Bytes, No EEP.\""}));
}

TEST(ChipChange, EepChipShowsControlsAndAddresses) {
  ChipDescriptor chip;
  MemoryImages mem;
  ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0008"));
  // No catalogue chip has data flash; a project file can describe one.
  chip.EepSize = 4096;
  chip.EepStartAddr = 0x10E00000;
  chip.EepEndAddr = 0x10E00FFF;
  chip.NeedFlashDriver = false;
  RecordingOperator op;
  // NeedFlashDriver is false, so the callback must not run; FAIL inside it would fail the test.
  ChipChange(chip, "X", op, [] { FAIL() << "no driver needed"; });
  // With a data flash, the log grows to nine lines and ends with the data-flash start and end
  // addresses.
  ASSERT_EQ(op.log.size(), 9u);
  EXPECT_EQ(op.log[1], "Main Flash= 8192Byte, EEP= 4096Bytes");
  EXPECT_EQ(op.log[7], "目标芯片EEP Data首地址 = 0x10e00000.");
  EXPECT_EQ(op.log[8], "目标芯片EEP Data尾地址 = 0x10e00fff.");
  EXPECT_EQ(op.events[0], "views-reset eep=1 \"Main Flash= 8192Byte, EEP= 4096Bytes\"");
}

TEST(ChipChange, NothingBeforeFirstSelection) {
  ChipDescriptor chip;
  RecordingOperator op;
  // With a descriptor that was never selected and the prompt text as its name, no line or event is
  // produced.
  ChipChange(chip, "请选择目标MCU的型号...", op, [] { FAIL(); });
  EXPECT_TRUE(op.log.empty());
  EXPECT_TRUE(op.events.empty());
}

// Bytes that an 8 KB chip's flash does not reach (its flash ends at image index 0x2FFF).
TEST(DataPastFlash, TheBytesThatAreNotBlankBeyondTheFlashEnd) {
  struct Case {
    const char* name;
    bool blankIsZero;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // image index, value
    std::optional<DataPastFlash> past;
  };
  // The 8 KB chip's flash occupies image indexes 0x1000..0x2FFF and the image starts at address
  // 0x10000000, so index 0x3000 is address 0x10003000.
  const Case cases[] = {
      {"blank image", false, {}, std::nullopt},
      {"data up to the last flash byte", false, {{0x1000, 0x00}, {0x2FFF, 0x12}}, std::nullopt},
      {"one byte past the end", false, {{0x3000, 0x00}}, DataPastFlash{0x10003000, 0x10003000, 1}},
      {"blank bytes between are not counted",
       false,
       {{0x2FFF, 0x01}, {0x3004, 0x02}, {0x3010, 0x03}},
       DataPastFlash{0x10003004, 0x10003010, 2}},
      {"the image's last byte",
       false,
       {{MemoryImages::kFlashImageSize - 1, 0x00}},
       DataPastFlash{0x10000000 + MemoryImages::kFlashImageSize - 1,
                     0x10000000 + MemoryImages::kFlashImageSize - 1, 1}},
      {"0xFF is data where blank is 0x00",
       true,
       {{0x3100, 0xFF}},
       DataPastFlash{0x10003100, 0x10003100, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChipDescriptor chip;
    MemoryImages mem;
    ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0008"));
    mem.BlankIsZero = c.blankIsZero;
    // The image is filled with whichever value counts as blank before the case's bytes are placed.
    std::fill(mem.FlashImage.begin(), mem.FlashImage.end(), mem.BlankValue());
    for (const auto& [index, value] : c.bytes) mem.FlashImage[index] = value;
    // Only non-blank bytes are counted, and the two addresses are those of the first and last such
    // byte.
    const auto past = FindDataPastFlash(chip, mem);
    ASSERT_EQ(past.has_value(), c.past.has_value());
    if (!past) continue;
    EXPECT_EQ(past->firstAddr, c.past->firstAddr);
    EXPECT_EQ(past->lastAddr, c.past->lastAddr);
    EXPECT_EQ(past->bytes, c.past->bytes);
  }
}

}  // namespace
}  // namespace tarvek
