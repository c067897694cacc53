/*
 * Checks the static chip catalogue. It expects four series in a fixed order with known part
 * counts. Every part name must follow one 17-character pattern, appear once, and be found again by
 * FindCatalogueEntry at its own series and chip index.
 */
#include "core/chip_catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace tarvek {
namespace {

TEST(ChipCatalogue, SeriesTable) {
  const auto series = ChipCatalogue();
  ASSERT_EQ(series.size(), 4u);
  const char* names[] = {"SMC1100xx", "SMC1200xx", "SMC1300xx", "SMC1400xx"};
  // 18 + 23 + 39 + 43 = 123, the total the naming test counts.
  const size_t counts[] = {18, 23, 39, 43};
  for (size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(series[i].Name, names[i]);
    EXPECT_EQ(series[i].Code, i);
    EXPECT_EQ(series[i].Parts.size(), counts[i]);
  }
  EXPECT_EQ(series[0].Parts.front(), "XMC1100-T016F0008");
  EXPECT_EQ(series[3].Parts.back(), "XMC1404-F064X0200");
}

// Every part: "XMC1" + 3 digits + "-" + package letter + 3-digit pins + letter + 4-digit KB,
// unique, in a series named after its own digits, and found at its own index.
TEST(ChipCatalogue, EveryPartFollowsTheNamingRule) {
  std::set<std::string_view> seen;
  const std::set<std::string> sizes{"0008", "0016", "0032", "0064", "0128", "0200"};
  for (size_t s = 0; s < ChipCatalogue().size(); ++s) {
    const auto& series = ChipCatalogue()[s];
    for (size_t c = 0; c < series.Parts.size(); ++c) {
      const std::string part(series.Parts[c]);
      SCOPED_TRACE(part);
      ASSERT_EQ(part.size(), 17u);
      EXPECT_EQ(part.substr(0, 4), "XMC1");
      // Character 4 is the series digit: "XMC1302-..." belongs to SMC1300xx.
      EXPECT_EQ(part[4], series.Name[4]);
      EXPECT_EQ(part[7], '-');
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(part[8])));
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(part[12])));
      // The last four digits are the flash size in kilobytes and come from a fixed set.
      EXPECT_TRUE(sizes.count(part.substr(13)));
      EXPECT_TRUE(seen.insert(series.Parts[c]).second);
      const auto entry = FindCatalogueEntry(part);
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->SeriesIndex, s);
      EXPECT_EQ(entry->ChipIndex, c);
    }
  }
  EXPECT_EQ(seen.size(), 123u);
  // Lookup is case-sensitive: the lower-case form of a listed part is not found.
  EXPECT_FALSE(FindCatalogueEntry("xmc1100-t016f0008"));
}

}  // namespace
}  // namespace tarvek
