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
  const uint8_t* p = buffer.data() + first;
  size_t n = size_t{last} - first + 1;
  uint32_t sum = 0;
  // Fixed-size blocks let the compiler turn the byte sum into vector adds.
  constexpr size_t kBlock = 64;
  for (; n >= kBlock; n -= kBlock, p += kBlock) {
    uint32_t block = 0;
    for (size_t k = 0; k < kBlock; ++k) block += p[k];
    sum += block;
  }
  for (; n > 0; --n, ++p) sum += *p;
  return sum;
}

namespace {

// One step of the check word register with the byte taken out: the register shifts right and the
// polynomial 0x4A12 comes in when a 1 falls out. The step is linear, so eight of them collapse into
// table lookups: the register after eight bytes is Step^8(r) xor Step^7(b0) xor ... xor b7, and
// Step^k of a byte or of the register's low byte is a table entry.
constexpr uint16_t Step(uint16_t r) {
  return static_cast<uint16_t>((r >> 1) ^ ((r & 1u) ? 0x4A12u : 0u));
}

struct Chk16Tables {
  uint16_t Power[9][256];  // Power[k][v] = Step applied k times to v
};

constexpr Chk16Tables MakeChk16Tables() {
  Chk16Tables t{};
  for (unsigned v = 0; v < 256; ++v) {
    auto r = static_cast<uint16_t>(v);
    for (unsigned k = 0; k <= 8; ++k) {
      t.Power[k][v] = r;
      r = Step(r);
    }
  }
  return t;
}

constexpr Chk16Tables kChk16 = MakeChk16Tables();

}  // namespace

uint16_t Chk16(std::span<const uint8_t> buffer, uint32_t first, uint32_t last) {
  if (!ValidRange(buffer, first, last)) return 0;
  const uint8_t* p = buffer.data() + first;
  size_t n = size_t{last} - first + 1;
  uint16_t r = 0;
  const auto& power = kChk16.Power;
  for (; n >= 8; n -= 8, p += 8) {
    r = static_cast<uint16_t>((r >> 8) ^ power[8][r & 0xFF] ^ power[7][p[0]] ^ power[6][p[1]] ^
                              power[5][p[2]] ^ power[4][p[3]] ^ power[3][p[4]] ^ power[2][p[5]] ^
                              power[1][p[6]] ^ p[7]);
  }
  for (; n > 0; --n, ++p) r = static_cast<uint16_t>(Step(r) ^ *p);
  return r;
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
