/*
 * Converts the BMI between the dialog's four fields and option bytes 0 and 1. ReadBmiFields
 * decodes the bytes, while BmiLowByte and BmiHighByte encode the fields back. WriteBmiFields
 * stores the pair together with its complements, and BmiFollowUpOf reports the stored value.
 */
#include "station/bmi_setting.h"

#include <algorithm>

#include "core/str_printf.h"

namespace tarvek {

int BmiStartupItem(uint8_t lowByte) {
  // Bits 6 and 7 are ignored, so the default low byte 0xC3 gives code 0x03, which is item 2.
  const uint8_t code = lowByte & 0x3F;
  const auto* found = std::find(kBmiStartupCodes.begin(), kBmiStartupCodes.end(), code);
  return found == kBmiStartupCodes.end() ? kBmiUndefinedItem
                                         : static_cast<int>(found - kBmiStartupCodes.begin());
}

BmiFields ReadBmiFields(const MemoryImages& mem) {
  const uint8_t low = mem.ChipOptionData[0];
  const uint8_t high = mem.ChipOptionData[1];
  return BmiFields{.StartupItem = BmiStartupItem(low),
                   .DapType = high & 0x01,
                   .DapPins = (high >> 1) & 0x03,
                   .TimeOut = high >> 4};
}

uint8_t BmiLowByte(const BmiFields& fields) {
  if (fields.StartupItem < 0 || fields.StartupItem >= static_cast<int>(kBmiStartupCodes.size())) {
    // kBmiUndefinedItem lands here as well, so choosing it writes 0xFF.
    return 0xFF;
  }
  // Bits 6 and 7 are always set, so item 7 gives 0x3A | 0xC0 = 0xFA.
  return static_cast<uint8_t>(kBmiStartupCodes[static_cast<size_t>(fields.StartupItem)] | 0xC0);
}

uint8_t BmiHighByte(const BmiFields& fields) {
  // Any DapType other than 1 counts as 0, pins are clamped to 0..3 and only the low 4 bits of
  // TimeOut remain, so TimeOut 17 writes 1. The default fields give 0x08 | 15 << 4 = 0xF8.
  const int dapType = fields.DapType == 1 ? 1 : 0;
  const int pins = std::clamp(fields.DapPins, 0, 3);
  const int timeOut = static_cast<int>(fields.TimeOut & 0x0F);
  return static_cast<uint8_t>(dapType | pins << 1 | 0x08 | timeOut << 4);
}

void WriteBmiFields(ChipDescriptor& chip, MemoryImages& mem, const BmiFields& fields) {
  const uint8_t low = BmiLowByte(fields);
  const uint8_t high = BmiHighByte(fields);
  mem.ChipOptionData[0] = low;
  mem.ChipOptionData[1] = high;
  chip.BmiLow = low;
  chip.BmiHigh = high;
  // The complements go beside the bytes, in bytes 16 and 17.
  mem.ChipOptionData[16] = static_cast<uint8_t>(~low);
  mem.ChipOptionData[17] = static_cast<uint8_t>(~high);
}

BmiFollowUp BmiFollowUpOf(const MemoryImages& mem) {
  const uint8_t low = mem.ChipOptionData[0];
  const uint8_t high = mem.ChipOptionData[1];
  const auto bmi = static_cast<uint16_t>(high << 8 | low);
  return BmiFollowUp{.LogLine = StrPrintf("Current BMI Setting is 0x%02x%02x.", high, low),
                     .CheckBoxOptChecked = bmi != kDefaultBmi};
}

}  // namespace tarvek
