#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"
#include "core/operator.h"

namespace tarvek {

// The OK of the chip selection dialog: derives the memory map from the part number `name` (its
// last four characters are the main-flash size in KB) and prepares the option data. A name that
// cannot give a flash size is refused: the returned text says why and nothing has changed.
std::optional<std::string> SelectChip(ChipDescriptor& chip, MemoryImages& mem,
                                      std::string_view name, uint8_t seriesCode, uint8_t chipIndex);

// The main-flash size of the largest chip of the catalogue, in bytes.
uint32_t LargestCatalogueFlashSize();

// SelectChip for a catalogue part number, with its own series code and index.
std::optional<std::string> SelectCatalogueChip(ChipDescriptor& chip, MemoryImages& mem,
                                               std::string_view part);

// Data in the main-flash image beyond the chip's flash end: what a chip change to a smaller chip
// leaves behind, kept but never programmed. Addresses as the chip would have them.
struct DataPastFlash {
  uint32_t firstAddr = 0;  // the first and the last byte that is not blank
  uint32_t lastAddr = 0;
  uint32_t bytes = 0;  // bytes between them that are not blank
};
std::optional<DataPastFlash> FindDataPastFlash(const ChipDescriptor& chip, const MemoryImages& mem);

// The main window's reaction to a new chip name: log the memory map, reset the views and show the
// data-flash controls as the chip needs. `loadFlashDriver` runs when the chip needs a driver.
// Does nothing until a chip has been selected.
void ChipChange(const ChipDescriptor& chip, std::string_view editText, Operator& op,
                const std::function<void()>& loadFlashDriver);

}  // namespace tarvek
