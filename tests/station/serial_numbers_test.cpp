// The serial-number settings below the window: how the number is shown and stored, where an
// off-line number may lie, and the fixed serial-number data with its two formats and its region.
#include "station/serial_numbers.h"

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/chip_selection.h"
#include "core/str_printf.h"
#include "core/typed_number.h"
#include "tests/support/recording_operator.h"

namespace tarvek::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Flash 0x10001000..0x10010FFF, no data flash.
constexpr const char* kChip = "XMC1404-F064X0064";

// Hexadecimal is 0x followed by eight lowercase digits, zero-padded, and decimal has no prefix.
// SerialNumberTextShownAs reads 0x, $ or plain decimal and rewrites the value in the form the box
// asks for.
TEST(SerialNumberText, ShownInHexadecimalOrDecimalAndSwitchedByTheDecimalBox) {
  EXPECT_EQ(SerialNumberText(0x0000000A, false), "0x0000000a");
  EXPECT_EQ(SerialNumberText(0xFFFFFFFF, true), "4294967295");
  struct Case {
    const char* text;
    bool decimal;
    const char* shown;
  };
  const Case cases[] = {
      {"0x0000000A", true, "10"},          {"10", false, "0x0000000a"}, {"$ff", true, "255"},
      {"4294967295", false, "0xffffffff"}, {"0x100000005", true, "5"},  // read as a 64-bit integer,
                                                                        // its low 32 bits kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialNumberTextShownAs(c.text, c.decimal), c.shown) << c.text;
  }
  // Digits with no prefix are read as decimal, so 12AB is not a number.
  EXPECT_THROW(SerialNumberTextShownAs("12AB", true), IntegerConversionError);
}

// The flag picks the order of the four bytes written for the number.
TEST(SerialNumberBytes, BigEndianPutsTheMostSignificantByteFirst) {
  EXPECT_EQ(SerialNumberBytes(0xB3B2B1B0, true), (std::array<uint8_t, 4>{0xB3, 0xB2, 0xB1, 0xB0}));
  EXPECT_EQ(SerialNumberBytes(0xB3B2B1B0, false), (std::array<uint8_t, 4>{0xB0, 0xB1, 0xB2, 0xB3}));
}

TEST(OfflineSerialNumberRefusal, TheNumberMustLieInTheMainFlashWhenItIsOn) {
  ChipDescriptor chip;
  MemoryImages images(0x20000);
  ASSERT_FALSE(SelectCatalogueChip(chip, images, kChip));
  struct Case {
    uint8_t flags;
    uint32_t address;
    bool refused;
  };
  // The number takes four bytes, so 0x10010FFC is the last start inside the flash (it ends at
  // 0x10010FFF), while 0x10010FFD would run one byte past it and 0x10000FFF lies just below the
  // start.
  const Case cases[] = {
      {0x01, 0x0000FFF0, true},  {0x01, 0x10000FFF, true},
      {0x01, 0x10010FFD, true},  {0x01, 0x10001000, false},
      {0x01, 0x10010FFC, false}, {0x04, 0x0000FFF0, false},  // numbers off: no address is used
  };
  for (const Case& c : cases) {
    JobSettings job;
    job.SnFlags = c.flags;
    job.SnAddr = c.address;
    const auto refusal = OfflineSerialNumberRefusal(chip, job);
    EXPECT_EQ(refusal.has_value(), c.refused) << std::hex << c.address;
    if (refusal) {
      // The refusal text is fixed apart from the address, which is written with %08x, and it
      // quotes the chip's flash range.
      EXPECT_EQ(
          *refusal,
          StrPrintf("序列号地址0x%08x超出芯片Flash地址范围(0x10001000-0x10010fff)，操作未执行！",
                    c.address));
    }
  }
}

TEST(OnlineSerialNumbers, ReadsItsTextsOnlyWhenBothBoxesAreChecked) {
  JobControls controls;
  controls.snValueText = "no number";
  controls.serialNumbers = true;
  // Each box alone leaves the numbers off, and the unreadable value text is never read, so nothing
  // throws.
  EXPECT_FALSE(OnlineSerialNumbers(controls).On());
  controls.serialNumbers = false;
  controls.pcSerialNumbers = true;
  EXPECT_FALSE(OnlineSerialNumbers(controls).On());
  controls.serialNumbers = true;
  // With both boxes checked the texts are parsed, so an unreadable value or address now throws.
  EXPECT_THROW(OnlineSerialNumbers{controls}, IntegerConversionError);
  controls.snValueText = "0x10";
  controls.snAddrText = "0x1000xx";
  EXPECT_THROW(OnlineSerialNumbers{controls}, IntegerConversionError);
  controls.snAddrText = "0x10001000";
  const OnlineSerialNumbers serials(controls);
  EXPECT_TRUE(serials.On());
  EXPECT_EQ(serials.First(), 16u);
  EXPECT_EQ(serials.Address(), 0x10001000u);
}

TEST(FixedSnDataBytes, TextIsOneBytePerCharacterHexIsOneBytePerToken) {
  struct Case {
    const char* text;
    FixedDataFormat format;
    Bytes bytes;
  };
  // Hex tokens are split on whitespace and each keeps only its lowest byte, so ABC gives 0xBC;
  // text mode keeps spaces as 0x20 bytes, and a blank hex text gives no bytes.
  const Case cases[] = {
      {"AB", FixedDataFormat::Text, {0x41, 0x42}},
      {" 1 ", FixedDataFormat::Text, {0x20, 0x31, 0x20}},
      {"12 34 56", FixedDataFormat::Hex, {0x12, 0x34, 0x56}},
      {"1 ABC", FixedDataFormat::Hex, {0x01, 0xBC}},
      {"   7f    80  ", FixedDataFormat::Hex, {0x7F, 0x80}},
      {"1G", FixedDataFormat::Hex, {0x10}},  // a character that is no digit counts as 0
      {"   ", FixedDataFormat::Hex, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedSnDataBytes(c.text, c.format), c.bytes) << c.text;
}

class FixedSnData : public ::testing::Test {
 protected:
  // Selects the chip, fills the first 1024 bytes of its flash with 0x11 and computes the
  // programmed size, while the rest of the image stays blank 0xFF, as the checksums below count
  // it.
  FixedSnData() {
    EXPECT_FALSE(SelectCatalogueChip(chip, images, kChip));
    // One KB of data loaded.
    std::fill_n(images.FlashImage.begin() + chip.FlashImageOffset, 1024, uint8_t{0x11});
    ComputePrgDataSize(chip, images);
    chip.ObjFileLoaded = true;
  }
  // Gives the chip a 4 KB data flash at 0x10F00000 for the Eep region, which the fixture's chip
  // otherwise lacks.
  void GiveDataFlash() {
    chip.EepSize = 0x1000;
    chip.EepStartAddr = 0x10F00000;
    chip.EepEndAddr = 0x10F00FFF;
  }
  // Maps a chip address to its byte in the image, where the flash starts at FlashImageOffset.
  uint8_t Flash(uint32_t address) const {
    return images.FlashImage[chip.FlashImageOffset + (address - chip.FlashStartAddr)];
  }

  ChipDescriptor chip;
  MemoryImages images{0x20000};
  RecordingOperator op;
};

TEST_F(FixedSnData, TheButtonNeedsAChipAndData) {
  EXPECT_TRUE(CanSetFixedSnData(chip, op));
  chip.ObjFileLoaded = false;
  EXPECT_FALSE(CanSetFixedSnData(chip, op));
  // Clearing the descriptor leaves no chip selected even with data marked loaded; each refusal
  // adds the same message, hence two.
  chip = ChipDescriptor{};
  chip.ObjFileLoaded = true;
  EXPECT_FALSE(CanSetFixedSnData(chip, op));
  EXPECT_EQ(op.messages, (Lines{"请先选择芯片并加载数据文件！", "请先选择芯片并加载数据文件！"}));
}

TEST_F(FixedSnData, EachRegionShowsItsStartAddress) {
  GiveDataFlash();
  EXPECT_EQ(FixedDataRegionStart(chip, FixedDataRegion::Main), 0x10001000u);
  EXPECT_EQ(FixedDataRegionStart(chip, FixedDataRegion::Eep), 0x10F00000u);
}

TEST_F(FixedSnData, MainFlashDataIsWrittenAtItsAddressAndItsRowsRedrawn) {
  const Bytes data{0xDE, 0xAD, 0xBE};
  // Three bytes from 0x10010FFD end on the last flash byte, 0x10010FFF, so the write fits, and the
  // byte before it keeps its blank 0xFF.
  EXPECT_TRUE(WriteFixedSnData(chip, images, op, FixedDataRegion::Main, "0x10010FFD", data));
  EXPECT_EQ(Flash(0x10010FFC), 0xFF);
  EXPECT_EQ(Flash(0x10010FFD), 0xDE);
  EXPECT_EQ(Flash(0x10010FFF), 0xBE);
  EXPECT_EQ(op.events, (Lines{"flash-rows 0x10010ffd..0x10010fff"}));
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(FixedSnData, DataFlashDataIsWrittenItsChecksumsReportedAndItsViewRefilled) {
  GiveDataFlash();
  const Bytes data{0x01, 0x02};
  EXPECT_TRUE(WriteFixedSnData(chip, images, op, FixedDataRegion::Eep, "0x10F00010", data));
  EXPECT_EQ(images.EepImage[0x10], 0x01);
  EXPECT_EQ(images.EepImage[0x11], 0x02);
  // EepAcc32 is the byte sum of the whole data flash image: 0x1000 bytes of 0xFF with two of them
  // replaced by 1 and 2.
  EXPECT_EQ(images.EepAcc32, 0xFFu * (0x1000 - 2) + 3);
  EXPECT_EQ(op.log, (Lines{StrPrintf("目标芯片EEP   ACC32校验和 = 0x%08x", images.EepAcc32)}));
  EXPECT_EQ(op.events, (Lines{"eep-view"}));
}

TEST_F(FixedSnData, DataNotWhollyInsideItsRegionIsRefusedAndNothingWritten) {
  struct Case {
    FixedDataRegion region;
    const char* address;
    size_t count;
    bool withDataFlash;
  };
  const Case cases[] = {
      {FixedDataRegion::Main, "0x10011000", 1, false},  // above the flash
      {FixedDataRegion::Main, "0x10010FFE", 3, false},  // runs past its end
      {FixedDataRegion::Main, "0x10000FFF", 2, false},  // starts below it
      {FixedDataRegion::Main, "0", 1, false},
      {FixedDataRegion::Eep, "0x10F00000", 1, false},  // a chip without data flash
      {FixedDataRegion::Eep, "0x10F00FFF", 2, true},
      {FixedDataRegion::Eep, "0x10EFFFFF", 1, true},
  };
  // The cases share one fixture, and GiveDataFlash stays in effect once called, so the
  // chip-without-data-flash case must come before those that add it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    if (c.withDataFlash) GiveDataFlash();
    const auto flashBefore = images.FlashImage;
    const auto eepBefore = images.EepImage;
    // op is replaced so each case's messages and events are checked on their own.
    op = RecordingOperator{};
    EXPECT_FALSE(
        WriteFixedSnData(chip, images, op, c.region, c.address, Bytes(c.count, uint8_t{0x5A})));
    EXPECT_EQ(op.messages, (Lines{"Address is out of Chip Memory!"}));
    EXPECT_TRUE(op.events.empty());
    EXPECT_TRUE(images.FlashImage == flashBefore);
    EXPECT_TRUE(images.EepImage == eepBefore);
  }
}

TEST_F(FixedSnData, AnAddressThatIsNoNumberStopsWithTheConversionError) {
  try {
    WriteFixedSnData(chip, images, op, FixedDataRegion::Main, "0x1000100G", Bytes{1});
    FAIL() << "no conversion error";
  } catch (const IntegerConversionError& error) {
    EXPECT_STREQ(error.what(), "'0x1000100G' is not a valid integer value");
  }
  // The fixture's 0x11 at the flash start shows that nothing was written before the throw.
  EXPECT_EQ(Flash(0x10001000), 0x11);
}

TEST_F(FixedSnData, ClosingTheDialogReportsTheSizeAndChecksumsWhateverWasWritten) {
  GiveDataFlash();
  // Cancel: nothing written, the reports all the same.
  FixedSnDataDialogClosed(chip, images, op);
  EXPECT_EQ(images.PrgDataSize, 1024u);
  // Only the 1024 programmed bytes count toward the flash sum, while the whole 0x1000-byte data
  // flash counts toward the EEP sum, and the chip sum adds the two.
  const uint32_t flash = 0x11u * 1024;
  const uint32_t eep = 0xFFu * 0x1000;
  EXPECT_EQ(op.log, (Lines{"芯片有效编程数据大小为：1024Bytes.", "",
                           StrPrintf("目标芯片Flash ACC32校验和 = 0x%08x.", flash),
                           StrPrintf("目标芯片EEP   ACC32校验和 = 0x%08x", eep),
                           StrPrintf("目标芯片ACC32校验和：0x%08x", flash + eep)}));
  EXPECT_EQ(op.statusPanels[1], StrPrintf("芯片校验和：0x%08x", flash + eep));

  // Data past the loaded bytes widens what is programmed.
  op = RecordingOperator{};
  ASSERT_TRUE(WriteFixedSnData(chip, images, op, FixedDataRegion::Main, "0x10002000", Bytes{7}));
  FixedSnDataDialogClosed(chip, images, op);
  // The byte at 0x10002000 lies 0x1000 past the flash start, and the programmed size becomes
  // 0x1100; the flash sum then counts the blank 0xFF bytes between byte 1024 and the new byte as
  // well as the 7 itself.
  EXPECT_EQ(images.PrgDataSize, 0x1100u);
  EXPECT_EQ(op.log[0], "芯片有效编程数据大小为：4352Bytes.");
  EXPECT_EQ(images.FlashAcc32, flash + 0xFFu * (0x1100 - 1024 - 1) + 7);
}

}  // namespace
}  // namespace tarvek::testing
