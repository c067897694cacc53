#pragma once

#include <cstdint>
#include <span>

namespace tarvek {

struct ChipDescriptor;
struct MemoryImages;

// Sets the first `count` bytes of the buffer (at most its size) to `value`.
void Fill(std::span<uint8_t> buffer, size_t count, uint8_t value);

// 32-bit wrapping byte sum over the inclusive index range first..last. A reversed range, an index
// above 0xFFFFFF or one past the buffer gives 0.
uint32_t Acc32(std::span<const uint8_t> buffer, uint32_t first, uint32_t last);

// The 16-bit check word of images, driver files and link packets, over first..last inclusive;
// 0 for the same ranges as Acc32.
uint16_t Chk16(std::span<const uint8_t> buffer, uint32_t first, uint32_t last);

// Narrows PrgDataSize to the flash up to its last non-blank byte, in whole 256-byte pages, never
// below 1 KB nor above the main flash.
void ComputePrgDataSize(const ChipDescriptor& chip, MemoryImages& mem);

}  // namespace tarvek
