#pragma once

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/operator.h"
#include "core/random_source.h"
#include "files/flash_driver.h"
#include "link/firmware_file.h"
#include "link/link_context.h"
#include "link/operation_state.h"
#include "link/unit_link.h"

namespace tarvek {

// Everything an operation on the units reads or writes, owned elsewhere (the main window, or a
// test fixture) and lent for the owner's lifetime. Unlike the command builders' LinkContext it
// may write: read-backs fill the images, handlers move the per-unit state and the counters.
struct OperationContext {
  UnitLink& link;
  OperationState& units;
  ChipDescriptor& chip;
  MemoryImages& images;
  const JobSettings& job;
  const FlashDriver& driver;
  const FirmwareFile& firmware;
  RandomSource& random;
  Operator& op;

  // The view the command builders take.
  LinkContext Commands() const { return LinkContext{link, chip, images, job, driver, random}; }
};

}  // namespace tarvek
