#include "core/checksums.h"

#include <algorithm>
#include <cstring>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"

namespace tarvek {

namespace {

constexpr uint32_t kMaxIndex = 0xFFFFFF;

bool ValidRange(std::span<const uint8_t> buffer, uint32_t first, uint32_t last) {
  return first <= kMaxIndex && last <= kMaxIndex && first <= last && last < buffer.size();
}

}  // namespace

void Fill(std::span<uint8_t> buffer, size_t count, uint8_t value) {
  std::memset(buffer.data(), value, std::min(count, buffer.size()));
}

uint32_t Acc32(std::span<const uint8_t> buffer, uint32_t first, uint32_t last) {
  if (!ValidRange(buffer, first, last)) return 0;
  uint32_t sum = 0;
  for (uint32_t i = first; i <= last; ++i) sum += buffer[i];
  return sum;
}

uint16_t Chk16(std::span<const uint8_t> buffer, uint32_t first, uint32_t last) {
  if (!ValidRange(buffer, first, last)) return 0;
  uint32_t r = 0;
  for (uint32_t i = first; i <= last; ++i) {
    r = (r >> 1) ^ buffer[i] ^ ((r & 1u) ? 0x4A12u : 0u);
  }
  return static_cast<uint16_t>(r & 0xFFFFu);
}

void ComputePrgDataSize(const ChipDescriptor& chip, MemoryImages& mem) {
  const uint8_t blank = mem.BlankValue();
  const auto& image = mem.FlashImage;
  uint32_t i = chip.MainFlashSize;
  for (; i >= 1024; --i) {
    // The scan starts one byte past the flash (a record stored whole past the end counts), but
    // never past the image itself.
    const size_t index = size_t{chip.FlashImageOffset} + i;
    if (index < image.size() && image[index] != blank) break;
  }
  if (i < 1024) i = 1023;
  mem.PrgDataSize = std::min((i | 0xFFu) + 1, chip.MainFlashSize);
}

}  // namespace tarvek
