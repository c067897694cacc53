#pragma once

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/random_source.h"
#include "files/flash_driver.h"
#include "link/unit_link.h"

namespace tarvek {

// Everything the link layer reads or writes besides its arguments, owned elsewhere (the main
// window, or a test fixture) and lent for the owner's lifetime.
struct LinkContext {
  UnitLink& link;
  const ChipDescriptor& chip;
  const MemoryImages& images;
  const JobSettings& job;
  const FlashDriver& driver;
  RandomSource& random;
};

}  // namespace tarvek
