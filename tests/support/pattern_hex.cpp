/*
 * Produces Intel HEX text in records of up to 16 data bytes, with a type 4 extended linear address
 * record before the first record and wherever the upper 16 address bits change, and ends with the
 * end-of-file record.
 */
#include "tests/support/pattern_hex.h"

#include <algorithm>
#include <vector>

#include "core/str_printf.h"

namespace tarvek::testing {

namespace {

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::string record = StrPrintf(":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                                 static_cast<unsigned>(type));
  // Example: count 2, address 0, type 4 and data 10 00 sum to 0x16, which gives the checksum 0xEA.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  for (const uint8_t b : data) {
    record += StrPrintf("%02X", b);
    sum += b;
  }
  return record + StrPrintf("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

std::string PatternHexFile(uint32_t address, uint32_t size, uint8_t seed) {
  std::string text;
  // A shift by 16 never yields 0xFFFFFFFF, so the first data record always gets a type 4 record
  // before it.
  uint32_t segment = 0xFFFFFFFF;
  for (uint32_t at = 0; at < size; at += 16) {
    const uint32_t here = address + at;
    if ((here >> 16) != segment) {
      segment = here >> 16;
      text += HexRecord(4, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
    }
    std::vector<uint8_t> data;
    for (uint32_t i = at; i < std::min(size, at + 16); ++i) {
      data.push_back(static_cast<uint8_t>((i * 7 + seed * 13 + (i >> 8)) & 0xFF));
    }
    text += HexRecord(0, static_cast<uint16_t>(here & 0xFFFF), data);
  }
  return text + ":00000001FF\n";
}

}  // namespace tarvek::testing
