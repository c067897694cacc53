#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image_allocator.h"

namespace tarvek {

// The data to program and the data read back: fixed-size images allocated once, never resized,
// plus the checksums and load results that describe them.
struct MemoryImages {
  static constexpr size_t kFlashImageSize = 0x401000;  // addresses 0x10000000..0x10400FFF
  static constexpr size_t kEepImageSize = 0x10000;
  static constexpr size_t kChipOptionSize = 8192;

  MemoryImages() = default;
  // A main-flash image of another size, for a program that handles one known chip and never needs
  // the rest of the address space (every writer is bounded by the image's size).
  explicit MemoryImages(size_t flashImageSize) : FlashImage(flashImageSize, 0xFF) {}

  ImageBytes FlashImage = ImageBytes(kFlashImageSize, 0xFF);
  std::vector<uint8_t> EepImage = std::vector<uint8_t>(kEepImageSize, 0xFF);
  std::vector<uint8_t> ChipOptionData = std::vector<uint8_t>(kChipOptionSize, 0x00);

  bool BlankIsZero = false;
  uint32_t PrgDataSize = 0x20000;

  uint32_t FileAcc32 = 0;
  uint32_t EepFileAcc32 = 0;
  uint32_t FlashAcc32 = 0;
  uint16_t FlashSum16 = 0;
  uint16_t FlashChk16 = 0;
  uint32_t EepAcc32 = 0;
  uint16_t EepSum16 = 0;
  uint16_t EepChk16 = 0;
  uint32_t ChipAcc32 = 0;
  uint16_t OptSum16 = 0;
  uint16_t OptChk16 = 0;

  std::string ObjFileName;
  uint32_t FileStartAddr = 0;
  uint32_t FileEndAddr = 0;
  // The data-flash bytes a project file carries; set only by loading a project, so files saved
  // after start-up or a chip selection carry none.
  uint32_t EepPrjSize = 0;

  uint8_t BlankValue() const { return BlankIsZero ? 0x00 : 0xFF; }
};

}  // namespace tarvek
