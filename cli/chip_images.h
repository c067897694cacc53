#pragma once

#include <memory>
#include <string_view>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"

namespace tarvek::cli {

// Selects catalogue part `part` and returns images whose main-flash image is cut to that chip's
// flash plus room for the longest record that may start at its last address: the blank fill of
// the full 4 MB image would cost a one-shot command more than all its real work. Every writer of
// the image is bounded by its size. Null, after a message on standard error, for an unknown part.
std::unique_ptr<MemoryImages> ImagesForChip(ChipDescriptor& chip, std::string_view part);

}  // namespace tarvek::cli
