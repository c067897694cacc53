#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/operator.h"
#include "files/flash_driver.h"
#include "link/firmware_file.h"

namespace tarvek::cli {

// What the window holds before an operation can start, prepared from the command line the way
// the window's start-up, chip selection and Load commands prepare it.
struct UnitWorkspace {
  std::string appDir;  // with a trailing '/'
  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> images;
  JobSettings job;
  FlashDriver driver;
  FirmwareFile firmware;
};

// The folder the program's data files are looked up in: `given`, or the folder of the running
// program; with a trailing '/' either way.
std::string AppDirectory(const std::optional<std::string>& given);

// Reads the firmware file of the app folder (a missing one is logged and shown as the window does,
// and no unit is upgraded), selects the chip of --chip when given (logging the memory map and
// loading the flash driver, whose decoded copy goes to the current folder), and loads the inputs
// as Load and Load more. False, after a message, when the chip is unknown or an input is refused;
// a file that cannot be read raises FileError.
bool PrepareWorkspace(const Arguments& args, Operator& op, UnitWorkspace& work);

}  // namespace tarvek::cli
