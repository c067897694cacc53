/*
 * Builds and applies one unit's main-flash patch. MakeFlashPatch copies the programming range out
 * of FlashImage, puts the patch over the copy and works out the range's checksums from it.
 * ApplyFlashPatch and PatchedBytes lay the patch over any stretch of FlashImage given its starting
 * index, and leave FlashImage unchanged.
 */
#include "link/unit_flash_patch.h"

#include <algorithm>
#include <vector>

#include "core/checksums.h"
#include "core/chip_descriptor.h"
#include "core/memory_images.h"

namespace tarvek {

namespace {

// Half-open ranges: a patch at 100 with 4 bytes and a window of 4 bytes from 96 do not overlap,
// because 100 < 96 + 4 is false.
bool Overlaps(const UnitFlashPatch& patch, size_t firstIndex, size_t count) {
  return patch.active && patch.count > 0 && patch.imageIndex < firstIndex + count &&
         firstIndex < patch.imageIndex + patch.count;
}

}  // namespace

UnitFlashPatch MakeFlashPatch(const ChipDescriptor& chip, const MemoryImages& images,
                              size_t imageIndex, std::span<const uint8_t> bytes) {
  UnitFlashPatch patch;
  patch.active = true;
  patch.imageIndex = imageIndex;
  // Bytes beyond kMaxBytes are dropped.
  patch.count = static_cast<uint8_t>(std::min(bytes.size(), UnitFlashPatch::kMaxBytes));
  std::copy_n(bytes.begin(), patch.count, patch.bytes.begin());

  const std::span<const uint8_t> image(images.FlashImage);
  // An offset past the image's end gives an empty range, whose checksums are 0.
  const size_t first = std::min<size_t>(chip.FlashImageOffset, image.size());
  const size_t size = std::min<size_t>(images.PrgDataSize, image.size() - first);
  std::vector<uint8_t> range(image.begin() + static_cast<std::ptrdiff_t>(first),
                             image.begin() + static_cast<std::ptrdiff_t>(first + size));
  ApplyFlashPatch(patch, first, range);
  // `last` is inclusive. For an empty range the subtraction wraps, which is why both checksums
  // test `empty` first.
  const auto last = static_cast<uint32_t>(range.size()) - 1;
  patch.flashChk16 = range.empty() ? 0 : Chk16(range, 0, last);
  // Only the low 16 bits of the 32-bit sum are kept.
  patch.flashSum16 = range.empty() ? 0 : static_cast<uint16_t>(Acc32(range, 0, last));
  return patch;
}

void ApplyFlashPatch(const UnitFlashPatch& patch, size_t firstIndex, std::span<uint8_t> bytes) {
  if (!Overlaps(patch, firstIndex, bytes.size())) return;
  for (size_t k = 0; k < patch.count; ++k) {
    const size_t index = patch.imageIndex + k;
    // The subtraction is done only once index >= firstIndex is known, so it cannot wrap.
    if (index >= firstIndex && index - firstIndex < bytes.size()) {
      bytes[index - firstIndex] = patch.bytes[k];
    }
  }
}

std::span<const uint8_t> PatchedBytes(const UnitFlashPatch& patch, size_t firstIndex,
                                      std::span<const uint8_t> image, std::span<uint8_t> scratch) {
  // A scratch shorter than `image` also returns `image` as it stands, without the patch.
  if (!Overlaps(patch, firstIndex, image.size()) || scratch.size() < image.size()) return image;
  const auto copy = scratch.first(image.size());
  std::copy(image.begin(), image.end(), copy.begin());
  ApplyFlashPatch(patch, firstIndex, copy);
  return copy;
}

}  // namespace tarvek
