#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvek {

struct ChipSeries {
  std::string_view Name;
  uint8_t Code;
  std::span<const std::string_view> Parts;  // display order = the chip index sent to units
};

// The four XMC1000 series in display order; constant for the whole run.
std::span<const ChipSeries> ChipCatalogue();

struct CatalogueEntry {
  uint8_t SeriesIndex;
  uint8_t ChipIndex;
};

// Where a part number stands in the catalogue; exact, case-sensitive match.
std::optional<CatalogueEntry> FindCatalogueEntry(std::string_view part);

}  // namespace tarvek
