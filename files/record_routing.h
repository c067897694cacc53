#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"
#include "core/operator.h"

namespace tarvek {

// Where the data records of object files go: the chip's images and the operator who hears about
// records that belong nowhere.
struct ObjectTarget {
  const ChipDescriptor& Chip;
  MemoryImages& Mem;
  Operator& Op;
};

enum class RecordPlace { MainFlash, Eep, OutsideChip };

// Stores a data record by its first address: a record that starts in the main flash or the data
// flash is stored whole from there, cut only where its image ends, and the addresses it reaches
// past the end of its region are named to the operator's WarnLoad ("地址 0x%08x-0x%08x
// 超出芯片Flash的地址空间，不会被编程！", or EEP for the data flash); one that starts anywhere
// else is reported with "Address "0x%08x" is out of Chip!" and dropped.
RecordPlace StoreRecord(ObjectTarget& target, uint32_t address, std::span<const uint8_t> data);

// The value of the two characters at `text` as a hexadecimal pair, read the lenient way object
// files have always been read: letters of either case count from 10, anything else as its code
// minus '0', and the result is taken modulo 256.
inline constexpr std::array<uint8_t, 256> kLenientHexDigit = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned value = c - '0';
    if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    table[c] = static_cast<uint8_t>(value & 0xFFu);
  }
  return table;
}();

inline uint8_t HexPair(const char* text) {
  return static_cast<uint8_t>(kLenientHexDigit[static_cast<unsigned char>(text[0])] * 16 +
                              kLenientHexDigit[static_cast<unsigned char>(text[1])]);
}

}  // namespace tarvek
