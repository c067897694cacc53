#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "files/flash_driver.h"
#include "link/firmware_file.h"
#include "link/operation_context.h"
#include "link/operation_state.h"
#include "link/unit_link.h"
#include "serial/port_list.h"
#include "station/job_controls.h"

namespace tarvek {

// Every piece of application-wide state the main window owns, in one struct: the chip, the
// images with their checksums, the job settings and the controls they are built from, the flash
// driver and the firmware file, the ten units' link and operation state, and the unit list. The
// images and the units' buffers are large and live on the heap; nothing here is ever reallocated.
// A test or a fuzz target that needs the state without ports builds this alone.
struct StationState {
  StationState() = default;
  // Images whose main-flash image holds `flashImageSize` bytes (see MemoryImages).
  explicit StationState(size_t flashImageSize)
      : images(std::make_unique<MemoryImages>(flashImageSize)) {}

  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
  JobSettings job;
  JobControls controls;
  FlashDriver driver;
  FirmwareFile firmware;
  std::unique_ptr<UnitLink> link = std::make_unique<UnitLink>();
  OperationState units;
  PortList box;

  OperationContext Context(RandomSource& random, Operator& op) {
    return {*link, units, chip, *images, job, driver, firmware, random, op};
  }
};

}  // namespace tarvek
