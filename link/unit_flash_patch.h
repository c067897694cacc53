#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvek {

struct ChipDescriptor;
struct MemoryImages;

// A few main-flash bytes that one unit programs and verifies in place of the image's own: the
// on-line serial number, which differs from unit to unit while every other byte of the job is the
// same for all. The unit's job settings carry the checksums of its programming range with these
// bytes in place. The image itself is never changed by a patch.
struct UnitFlashPatch {
  // The serial number's width.
  static constexpr size_t kMaxBytes = 4;

  bool active = false;
  // FlashImage index of the first byte.
  size_t imageIndex = 0;
  uint8_t count = 0;
  std::array<uint8_t, kMaxBytes> bytes{};
  // FlashChk16 and FlashSum16 of PrgDataSize bytes from FlashImageOffset with the patch applied.
  uint16_t flashChk16 = 0;
  uint16_t flashSum16 = 0;
};

// The patch that puts `bytes` (at most kMaxBytes) at FlashImage index `imageIndex`, with the
// checksums of the unit's programming range worked out over the image with them in place.
UnitFlashPatch MakeFlashPatch(const ChipDescriptor& chip, const MemoryImages& images,
                              size_t imageIndex, std::span<const uint8_t> bytes);

// Puts the patch's bytes over `bytes`, which hold FlashImage from index `firstIndex` on; bytes
// the patch does not cover stay as they are. Nothing happens for an inactive patch.
void ApplyFlashPatch(const UnitFlashPatch& patch, size_t firstIndex, std::span<uint8_t> bytes);

// `image` (FlashImage from index `firstIndex`) as the unit programmed it: `image` itself when the
// patch leaves it alone, otherwise a copy in `scratch` (at least as long) with the patch applied.
std::span<const uint8_t> PatchedBytes(const UnitFlashPatch& patch, size_t firstIndex,
                                      std::span<const uint8_t> image, std::span<uint8_t> scratch);

}  // namespace tarvek
