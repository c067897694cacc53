#pragma once

#include "core/chip_descriptor.h"
#include "core/memory_images.h"
#include "core/operator.h"

namespace tarvek {

// Checksums of the images as the main window reports them in the information log.
void ReportFlashChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op);
void ReportEepChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op);
// After a main object-file or project load: both of the above, the chip checksum, the status bar
// and the main-flash view.
void ReportImageChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op);
// After the main flash (or the data flash) has been read back from a chip into the image.
void ReportChipFlashRead(const ChipDescriptor& chip, MemoryImages& mem, Operator& op);
void ReportChipEepRead(const ChipDescriptor& chip, MemoryImages& mem, Operator& op);

}  // namespace tarvek
