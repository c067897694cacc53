/*
 * Holds the fixed table of supported part numbers, grouped into four series, and finds a part's
 * place in it. kCatalogue pairs each part list with a series name and code. ChipCatalogue hands
 * out the whole table for display. FindCatalogueEntry turns a part number back into the series and
 * chip positions, from which SelectCatalogueChip takes the series code and the chip index.
 */
#include "core/chip_catalogue.h"

#include <array>

namespace tarvek {

namespace {

using namespace std::string_view_literals;

// A part's position in its list is its chip index. Inserting or reordering entries therefore
// shifts the index of every later part in the same series.
constexpr std::array kSeries0Parts = {
    "XMC1100-T016F0008"sv,
    "XMC1100-T016F0016"sv,
    "XMC1100-T016F0032"sv,
    "XMC1100-T016F0064"sv,
    "XMC1100-T016X0016"sv,
    "XMC1100-T016X0032"sv,
    "XMC1100-T016X0064"sv,
    "XMC1100-T038F0016"sv,
    "XMC1100-T038F0032"sv,
    "XMC1100-T038F0064"sv,
    "XMC1100-T038X0064"sv,
    "XMC1100-Q024F0008"sv,
    "XMC1100-Q024F0016"sv,
    "XMC1100-Q024F0032"sv,
    "XMC1100-Q024F0064"sv,
    "XMC1100-Q040F0016"sv,
    "XMC1100-Q040F0032"sv,
    "XMC1100-Q040F0064"sv,
};

// Parts of different base numbers share a series and stay in the order shown, not sorted, because
// position is the index.
constexpr std::array kSeries1Parts = {
    "XMC1201-T028F0016"sv,
    "XMC1201-T028F0032"sv,
    "XMC1201-T038F0016"sv,
    "XMC1201-T038F0032"sv,
    "XMC1201-T038F0064"sv,
    "XMC1201-T038F0128"sv,
    "XMC1201-T038F0200"sv,
    "XMC1200-T038F0200"sv,
    "XMC1202-T028X0016"sv,
    "XMC1202-T028X0032"sv,
    "XMC1202-T028X0064"sv,
    "XMC1202-T016X0016"sv,
    "XMC1202-T016X0032"sv,
    "XMC1202-T016X0064"sv,
    "XMC1202-Q024X0016"sv,
    "XMC1202-Q024X0032"sv,
    "XMC1201-Q040F0016"sv,
    "XMC1201-Q040F0032"sv,
    "XMC1201-Q040F0064"sv,
    "XMC1201-Q040F0128"sv,
    "XMC1201-Q040F0200"sv,
    "XMC1202-Q040X0016"sv,
    "XMC1202-Q040X0032"sv,
};

// Each list must stay below 256 entries, since FindCatalogueEntry narrows the position to uint8_t.
constexpr std::array kSeries2Parts = {
    "XMC1301-T016F0008"sv,
    "XMC1301-T016F0016"sv,
    "XMC1301-T016F0032"sv,
    "XMC1301-T016X0008"sv,
    "XMC1301-T016X0016"sv,
    "XMC1302-T016X0008"sv,
    "XMC1302-T016X0016"sv,
    "XMC1302-T016X0032"sv,
    "XMC1302-T028X0016"sv,
    "XMC1302-T028X0032"sv,
    "XMC1302-T028X0064"sv,
    "XMC1302-T028X0128"sv,
    "XMC1302-T028X0200"sv,
    "XMC1301-T038F0008"sv,
    "XMC1301-T038F0016"sv,
    "XMC1301-T038F0032"sv,
    "XMC1301-T038X0032"sv,
    "XMC1301-T038F0064"sv,
    "XMC1302-T038X0016"sv,
    "XMC1302-T038X0032"sv,
    "XMC1302-T038X0064"sv,
    "XMC1302-T038X0128"sv,
    "XMC1302-T038X0200"sv,
    "XMC1301-Q024F0008"sv,
    "XMC1301-Q024F0016"sv,
    "XMC1302-Q024F0016"sv,
    "XMC1302-Q024F0032"sv,
    "XMC1302-Q024F0064"sv,
    "XMC1302-Q024X0016"sv,
    "XMC1302-Q024X0032"sv,
    "XMC1302-Q024X0064"sv,
    "XMC1301-Q040F0008"sv,
    "XMC1301-Q040F0016"sv,
    "XMC1301-Q040F0032"sv,
    "XMC1302-Q040X0016"sv,
    "XMC1302-Q040X0032"sv,
    "XMC1302-Q040X0064"sv,
    "XMC1302-Q040X0128"sv,
    "XMC1302-Q040X0200"sv,
};

constexpr std::array kSeries3Parts = {
    "XMC1401-Q048F0064"sv,
    "XMC1401-Q048F0128"sv,
    "XMC1401-F064F0064"sv,
    "XMC1401-F064F0128"sv,
    "XMC1402-T038X0032"sv,
    "XMC1402-T038X0064"sv,
    "XMC1402-T038X0128"sv,
    "XMC1402-T038X0200"sv,
    "XMC1402-Q040X0032"sv,
    "XMC1402-Q040X0064"sv,
    "XMC1402-Q040X0128"sv,
    "XMC1402-Q040X0200"sv,
    "XMC1402-Q048X0032"sv,
    "XMC1402-Q048X0064"sv,
    "XMC1402-Q048X0128"sv,
    "XMC1402-Q048X0200"sv,
    "XMC1402-Q064X0064"sv,
    "XMC1402-Q064X0128"sv,
    "XMC1402-Q064X0200"sv,
    "XMC1402-F064X0064"sv,
    "XMC1402-F064X0128"sv,
    "XMC1402-F064X0200"sv,
    "XMC1403-Q040X0064"sv,
    "XMC1403-Q040X0128"sv,
    "XMC1403-Q040X0200"sv,
    "XMC1403-Q048X0064"sv,
    "XMC1403-Q048X0128"sv,
    "XMC1403-Q048X0200"sv,
    "XMC1403-Q064X0064"sv,
    "XMC1403-Q064X0128"sv,
    "XMC1403-Q064X0200"sv,
    "XMC1404-Q040X0064"sv,
    "XMC1404-Q040X0128"sv,
    "XMC1404-Q040X0200"sv,
    "XMC1404-Q048X0064"sv,
    "XMC1404-Q048X0128"sv,
    "XMC1404-Q048X0200"sv,
    "XMC1404-Q064X0064"sv,
    "XMC1404-Q064X0128"sv,
    "XMC1404-Q064X0200"sv,
    "XMC1404-F064X0064"sv,
    "XMC1404-F064X0128"sv,
    "XMC1404-F064X0200"sv,
};

// The codes happen to equal the positions 0..3 here. SelectCatalogueChip reads Code rather than
// the position, so the two may differ.
constexpr std::array<ChipSeries, 4> kCatalogue = {{
    {"SMC1100xx"sv, 0, kSeries0Parts},
    {"SMC1200xx"sv, 1, kSeries1Parts},
    {"SMC1300xx"sv, 2, kSeries2Parts},
    {"SMC1400xx"sv, 3, kSeries3Parts},
}};

}  // namespace

// A span over a static constexpr array, so it stays valid for the whole run.
std::span<const ChipSeries> ChipCatalogue() { return kCatalogue; }

// A linear scan in display order in which the first match wins, so a duplicated part number would
// always resolve to its earlier entry.
std::optional<CatalogueEntry> FindCatalogueEntry(std::string_view part) {
  for (size_t s = 0; s < kCatalogue.size(); ++s) {
    const auto& parts = kCatalogue[s].Parts;
    for (size_t c = 0; c < parts.size(); ++c) {
      // The match is exact, so "xmc1100-t016f0008" or a name with trailing spaces is not found.
      if (parts[c] == part) return CatalogueEntry{static_cast<uint8_t>(s), static_cast<uint8_t>(c)};
    }
  }
  // Unknown parts give nullopt; SelectCatalogueChip turns this into its refusal message.
  return std::nullopt;
}

}  // namespace tarvek
