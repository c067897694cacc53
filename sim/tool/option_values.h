#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "link/unit_link.h"

// The small value syntaxes shared by the simulator's options. Each throws UsageError naming
// `what` when the text does not fit.
namespace tarvek::sim::tool {

// Units are counted from 1 on the command line, as on the host's screen.
using UnitSet = std::bitset<kMaxUnits>;

// A number in decimal or, after "0x", in hexadecimal, from `min` to `max`.
uint32_t ParseNumber(std::string_view text, std::string_view what, uint32_t min, uint32_t max);

// "all", or a comma-separated list of unit numbers and ranges: "3", "1,4", "2-5,8".
UnitSet ParseUnitSet(std::string_view text);
// True when `text` has the form of a unit set (whether or not its numbers are in range), so an
// option value can tell an optional "UNITS:" prefix from the value itself.
bool LooksLikeUnitSet(std::string_view text);

// Hexadecimal digit pairs, optionally separated by spaces: "55AA", "55 aa 00".
std::vector<uint8_t> ParseHexBytes(std::string_view text, std::string_view what);

}  // namespace tarvek::sim::tool
