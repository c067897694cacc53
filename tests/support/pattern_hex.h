#pragma once

#include <cstdint>
#include <string>

namespace tarvek::testing {

// An Intel HEX file of `size` bytes of a pattern from `address`; `seed` makes patterns differ.
std::string PatternHexFile(uint32_t address, uint32_t size, uint8_t seed);

}  // namespace tarvek::testing
