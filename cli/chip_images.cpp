/*
 * Sizes a one-shot command's memory images to the selected chip. A zero-size probe first checks
 * that the part is known. New images are then sized to the chip's flash image offset, plus its
 * main flash, plus one longest record, and the part is selected into them.
 */
#include "cli/chip_images.h"

#include <cstdio>

#include "core/chip_selection.h"

namespace tarvek::cli {

namespace {

// The longest data record of a HEX or S-record line.
constexpr size_t kLongestRecord = 256;

}  // namespace

std::unique_ptr<MemoryImages> ImagesForChip(ChipDescriptor& chip, std::string_view part) {
  MemoryImages probe(0);
  if (const auto refusal = SelectCatalogueChip(chip, probe, part)) {
    std::fprintf(stderr, "tarvek-ifn-cli: %s\n", refusal->c_str());
    return nullptr;
  }
  // Example: an offset of 0x1000 and 64 KB of flash give 4096 + 65536 + 256 = 69888 bytes.
  auto images = std::make_unique<MemoryImages>(size_t{chip.FlashImageOffset} + chip.MainFlashSize +
                                               kLongestRecord);
  (void)SelectCatalogueChip(chip, *images, part);
  return images;
}

}  // namespace tarvek::cli
