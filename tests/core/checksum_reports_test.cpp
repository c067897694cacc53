/*
 * Tests checksum reporting on the catalogue chip XMC1100-T016F0008. Its image holds 1024 bytes
 * counting 0..255 at offset 4096. RecordingOperator captures the log lines, status panels and view
 * events that each report produces, and the tests compare them and the checksum fields of
 * MemoryImages.
 */
#include "core/checksum_reports.h"

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/chip_selection.h"
#include "tests/support/recording_operator.h"

namespace tarvek {
namespace {

using testing::RecordingOperator;

class ChecksumReports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture treats a false return as a successful selection.
    ASSERT_FALSE(SelectCatalogueChip(chip, mem, "XMC1100-T016F0008"));
    mem.PrgDataSize = 1024;
    for (uint32_t i = 0; i < 1024; ++i) mem.FlashImage[4096 + i] = static_cast<uint8_t>(i);
    mem.FileAcc32 = 0xABCD;
  }
  ChipDescriptor chip;
  MemoryImages mem;
  RecordingOperator op;
};

TEST_F(ChecksumReports, ImageChecksumsWithoutEep) {
  mem.EepAcc32 = 7;  // kept when the chip has no data flash
  ReportImageChecksums(chip, mem, op);
  // The 1024 bytes are four runs of 0..255, each summing to 32640, so the total is 130560, or
  // 0x1FE00.
  const uint32_t acc = 4 * (255 * 256 / 2);
  EXPECT_EQ(mem.FlashAcc32, acc);
  EXPECT_EQ(mem.FlashSum16, static_cast<uint16_t>(acc));
  EXPECT_EQ(mem.FlashChk16, Chk16(mem.FlashImage, 4096, 4096 + 1023));
  // EepAcc32 keeps its 7, so the chip total is 0x1FE00 + 7 = 0x1FE07.
  EXPECT_EQ(mem.ChipAcc32, acc + 7);
  EXPECT_EQ(op.log, (std::vector<std::string>{"", "目标芯片Flash ACC32校验和 = 0x0001fe00.",
                                              "目标芯片ACC32校验和：0x0001fe07"}));
  EXPECT_EQ(op.statusPanels[0], "文件校验和：0x0000abcd");
  EXPECT_EQ(op.statusPanels[1], "芯片校验和：0x0001fe07");
  // The view spans 4096 to 4096 + PrgDataSize - 1, which is 0x1000..0x13ff.
  EXPECT_EQ(op.events, (std::vector<std::string>{"flash-view 0x1000..0x13ff"}));
}

TEST_F(ChecksumReports, ImageChecksumsWithEep) {
  chip.EepSize = 16;
  mem.EepImage[0] = 0x10;
  ReportImageChecksums(chip, mem, op);
  // One byte of 0x10 plus 15 bytes of 0xFF gives 16 + 3825 = 0xF01.
  EXPECT_EQ(mem.EepAcc32, 0x10u + 15 * 0xFF);
  EXPECT_EQ(op.log[2], "目标芯片EEP   ACC32校验和 = 0x00000f01");
  EXPECT_EQ(mem.ChipAcc32, mem.FlashAcc32 + mem.EepAcc32);
  EXPECT_EQ(op.events.back(), "eep-view");
}

TEST_F(ChecksumReports, ChipFlashReadCoversWholeFlashForCheckWord) {
  mem.FlashAcc32 = 1;
  mem.ChipAcc32 = 2;
  ReportChipFlashRead(chip, mem, op);
  EXPECT_EQ(op.log, (std::vector<std::string>{"读取芯片Main Flash ACC32校验和 = 0x0001fe00."}));
  // A chip read checks all of 0x1000..0x2FFF, not just PrgDataSize bytes.
  EXPECT_EQ(mem.FlashChk16, Chk16(mem.FlashImage, 0x1000, 0x2FFF));
  EXPECT_EQ(mem.FlashSum16, static_cast<uint16_t>(Acc32(mem.FlashImage, 0x1000, 0x2FFF)));
  // The read leaves the accumulated image totals untouched.
  EXPECT_EQ(mem.FlashAcc32, 1u);
  EXPECT_EQ(mem.ChipAcc32, 2u);
}

TEST_F(ChecksumReports, EepReadWithoutEepIsZero) {
  ReportChipEepRead(chip, mem, op);
  EXPECT_EQ(mem.EepChk16, 0);
  EXPECT_EQ(op.log, (std::vector<std::string>{"读取芯片EEP Data ACC32校验和 = 0x00000000."}));
}

}  // namespace
}  // namespace tarvek
