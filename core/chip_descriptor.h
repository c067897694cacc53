#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvek {

// The selected chip and its memory map, derived from the part number at selection.
struct ChipDescriptor {
  bool ChipSelected = false;
  std::string ChipName;
  uint8_t ChipFamilyCode = 0x58;  // 'X', sent in command headers
  uint8_t ChipSeriesCode = 0;
  uint8_t ChipIndex = 0;
  uint8_t ChipTypeCode = 0;  // chip type byte of the job settings
  uint32_t MainFlashSize = 0;
  uint32_t EepSize = 0;
  uint32_t FlashStartAddr = 0;
  uint32_t FlashEndAddr = 0;
  uint32_t EepStartAddr = 0;
  uint32_t EepEndAddr = 0;
  uint32_t FlashImageOffset = 0;
  uint16_t FlashPageSize = 0;
  uint32_t BinLoadAddr = 0;
  uint32_t OptionStartAddr = 0x1FFFF800;  // carried by project files
  uint32_t SecondRegionStartAddr = 0;     // carried by project files
  bool NeedFlashDriver = false;
  bool ObjFileLoaded = false;
  std::array<uint8_t, 9> ChipCfg{0, 0, 0, 0, 0, 0, 0, 0, 10};
  uint8_t BmiLow = 0;
  uint8_t BmiHigh = 0;
};

}  // namespace tarvek
