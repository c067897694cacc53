#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/link_context.h"
#include "link/unit_flash_patch.h"

namespace tarvek {

inline constexpr size_t kJobHeaderSize = 512;
inline constexpr std::array<uint8_t, 4> kJobHeaderMagic{'Z', 'W', 'L', 'P'};

// The 80-byte job settings block (layout in job_blocks.cpp) at `position` of `record`, with
// `jobRandom` at offset 10 and a fresh random byte 0..254 at offset 6. With an active `patch`
// the main-flash checksums are those of the unit's own bytes.
void PutJobSettings(const LinkContext& ctx, std::span<uint8_t> record, size_t position,
                    uint16_t jobRandom, const UnitFlashPatch* patch = nullptr);

// The 512-byte job header of the off-line job for `port`: the settings with a fresh JobRandom
// 0..65534, the serial-number range of this port, checksums, option data and names, closed by its
// Chk16 and its byte sum.
std::array<uint8_t, kJobHeaderSize> BuildJobHeader(const LinkContext& ctx, int port);

// The two key bytes the job header payload is scrambled with; both always have bit 7 set.
inline std::array<uint8_t, 2> JobHeaderKeys(uint16_t seed) {
  return {static_cast<uint8_t>(((seed & 0xFFu) ^ 0x3Eu) | 0x80u),
          static_cast<uint8_t>(((seed >> 8) ^ 0x5Eu) | 0x80u)};
}

}  // namespace tarvek
