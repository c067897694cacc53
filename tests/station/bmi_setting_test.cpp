// The BMI as its dialog shows and writes it, and what follows the dialog: the encoding lives below
// the window, so the window and any other front end give a chip the same boot mode.
#include "station/bmi_setting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/chip_selection.h"

namespace tarvek {
namespace {

struct Shown {
  const char* name;
  uint8_t low;
  uint8_t high;
  BmiFields fields;
};

TEST(BmiSetting, TheFieldsShownForTheBytes) {
  const Shown cases[] = {
      {"after chip selection 0xf8c3", 0xC3, 0xF8, {2, 0, 0, 15}},
      {"UPM", 0xC1, 0xF8, {1, 0, 0, 15}},
      {"ASC_BSL, SPD on pin 1, time-out 0", 0xC0, 0x0B, {0, 1, 1, 0}},
      {"SBSL is 0x3a", 0xFA, 0x7D, {7, 1, 2, 7}},
      {"0x2a as its text spells is not defined", 0xEA, 0xF8, {8, 0, 0, 15}},
      {"0xff low byte", 0xFF, 0xFF, {8, 1, 3, 15}},
      {"bits 6-7 do not count", 0x18, 0x00, {6, 0, 0, 0}},
  };
  for (const Shown& c : cases) {
    auto mem = std::make_unique<MemoryImages>(0);
    mem->ChipOptionData[0] = c.low;
    mem->ChipOptionData[1] = c.high;
    const BmiFields shown = ReadBmiFields(*mem);
    EXPECT_EQ(shown.StartupItem, c.fields.StartupItem) << c.name;
    EXPECT_EQ(shown.DapType, c.fields.DapType) << c.name;
    EXPECT_EQ(shown.DapPins, c.fields.DapPins) << c.name;
    EXPECT_EQ(shown.TimeOut, c.fields.TimeOut) << c.name;
  }
}

TEST(BmiSetting, TheFieldsWrittenAsBytesWithTheirComplements) {
  const Shown cases[] = {
      {"unchanged UMD", 0xC3, 0xF8, {2, 0, 0, 15}},
      {"UPM", 0xC1, 0xF8, {1, 0, 0, 15}},
      {"SBSL, SPD, pins 11, time-out 5", 0xFA, 0x5F, {7, 1, 3, 5}},
      {"not defined writes 0xff", 0xFF, 0x0A, {8, 0, 1, 0}},
      {"only the time-out's low four bits", 0xC7, 0xC8, {3, 0, 0, 0x1C}},
      {"pins out of range are clamped", 0xC8, 0x0E, {4, 0, 9, 0}},
  };
  for (const Shown& c : cases) {
    ChipDescriptor chip;
    auto mem = std::make_unique<MemoryImages>(0);
    ASSERT_FALSE(SelectCatalogueChip(chip, *mem, "XMC1100-T016F0008"));
    std::fill(mem->ChipOptionData.begin(), mem->ChipOptionData.end(), 0xFF);
    WriteBmiFields(chip, *mem, c.fields);
    EXPECT_EQ(mem->ChipOptionData[0], c.low) << c.name;
    EXPECT_EQ(mem->ChipOptionData[1], c.high) << c.name;
    EXPECT_EQ(mem->ChipOptionData[16], static_cast<uint8_t>(~c.low)) << c.name;
    EXPECT_EQ(mem->ChipOptionData[17], static_cast<uint8_t>(~c.high)) << c.name;
    EXPECT_EQ(chip.BmiLow, c.low) << c.name;
    EXPECT_EQ(chip.BmiHigh, c.high) << c.name;
    // Nothing else of the option data is touched.
    for (const size_t other : {2u, 15u, 18u, 1023u}) {
      EXPECT_EQ(mem->ChipOptionData[other], 0xFF) << c.name << " byte " << other;
    }
    // What is written reads back as what was chosen, but for the bits that do not fit.
    if (c.fields.StartupItem < kBmiUndefinedItem && c.fields.DapPins <= 3 &&
        c.fields.TimeOut <= 15) {
      const BmiFields back = ReadBmiFields(*mem);
      EXPECT_EQ(back.StartupItem, c.fields.StartupItem) << c.name;
      EXPECT_EQ(back.DapPins, c.fields.DapPins) << c.name;
      EXPECT_EQ(back.TimeOut, c.fields.TimeOut) << c.name;
    }
  }
}

TEST(BmiSetting, TheFollowUpProgramsEveryBmiButTheChipsDefault) {
  struct Case {
    uint8_t low;
    uint8_t high;
    const char* line;
    bool programmed;
  };
  const Case cases[] = {
      {0xC3, 0xF8, "Current BMI Setting is 0xf8c3.", false},
      {0xC1, 0xF8, "Current BMI Setting is 0xf8c1.", true},
      {0xC3, 0xF9, "Current BMI Setting is 0xf9c3.", true},
      // Before any chip the option data is all zero: the BMI reads 0x0000 and is programmed.
      {0x00, 0x00, "Current BMI Setting is 0x0000.", true},
  };
  for (const Case& c : cases) {
    auto mem = std::make_unique<MemoryImages>(0);
    mem->ChipOptionData[0] = c.low;
    mem->ChipOptionData[1] = c.high;
    const BmiFollowUp followUp = BmiFollowUpOf(*mem);
    EXPECT_EQ(followUp.LogLine, c.line);
    EXPECT_EQ(followUp.CheckBoxOptChecked, c.programmed) << c.line;
  }
}

}  // namespace
}  // namespace tarvek
