#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"

namespace tarvek {

// The boot mode index (BMI) as the BMI dialog shows and edits it. The BMI is 16 bits: byte 0 of
// ChipOptionData is its low byte, byte 1 its high byte, bytes 16 and 17 their complements.
//
//   low byte  bits 0-5  start-up mode code        bits 6-7 always 1
//   high byte bit 0     debug access port type    bits 1-2 SWD/SPD pin selection
//             bit 3     always 1                  bits 4-7 ASC bootstrap loader time-out

// Codes of the start-up mode items 0 to 7. Item 7 is 0x3A although its text spells 101010
// (0x2A): the units know the secure bootstrap loader by 0x3A.
inline constexpr std::array<uint8_t, 8> kBmiStartupCodes = {0x00, 0x01, 0x03, 0x07,
                                                            0x08, 0x10, 0x18, 0x3A};
// "Else : Not defined": any other code; choosing it writes 0xFF as the whole low byte.
inline constexpr int kBmiUndefinedItem = 8;
// The BMI a chip selection sets; a BMI other than this is programmed with the job.
inline constexpr uint16_t kDefaultBmi = 0xF8C3;

// The dialog's four fields: item indices of the three lists and the time-out value.
struct BmiFields {
  int StartupItem = 0;   // 0 to 8
  int DapType = 0;       // 0 SWD, 1 SPD
  int DapPins = 0;       // 0 to 3
  int64_t TimeOut = 15;  // as typed; its low 4 bits are written
};

// The start-up mode item whose code is bits 0 to 5 of `lowByte`; kBmiUndefinedItem when none.
int BmiStartupItem(uint8_t lowByte);

// The fields shown for the BMI in ChipOptionData.
BmiFields ReadBmiFields(const MemoryImages& mem);

// The two BMI bytes the fields give.
uint8_t BmiLowByte(const BmiFields& fields);
uint8_t BmiHighByte(const BmiFields& fields);

// The BMI dialog's OK: the fields into bytes 0, 1, 16 and 17 of ChipOptionData and into
// BmiLow and BmiHigh, which the job settings send.
void WriteBmiFields(ChipDescriptor& chip, MemoryImages& mem, const BmiFields& fields);

// What follows the BMI dialog, however it was closed (Station::BmiSettingClosed does it).
struct BmiFollowUp {
  std::string LogLine;      // "Current BMI Setting is 0x%0.2x%0.2x.", high byte first
  bool CheckBoxOptChecked;  // the BMI is programmed when it is not the chip's default
};
BmiFollowUp BmiFollowUpOf(const MemoryImages& mem);

}  // namespace tarvek
