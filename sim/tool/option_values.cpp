/*
 * Parses the small text values of options: bounded numbers, unit lists as bit sets, and
 * hexadecimal byte strings. A unit list is checked for shape before its numbers are parsed, so a
 * malformed list and an out-of-range unit get different messages.
 */
#include "sim/tool/option_values.h"

#include <algorithm>
#include <string>

#include "core/typed_number.h"
#include "sim/tool/usage_error.h"

namespace tarvek::sim::tool {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

uint32_t ParseNumber(std::string_view text, std::string_view what, uint32_t min, uint32_t max) {
  const auto value = ParseTypedAddress(text);
  // Text that ParseTypedAddress rejects and a value outside min..max give the same message, naming
  // the allowed range.
  if (!value || *value < min || *value > max) {
    throw UsageError(std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + std::string(text) + "'");
  }
  return *value;
}

// Each comma-separated item must be digits, optionally followed by "-" and more digits. "2-5,8"
// passes, while "2-", "1-2-3" and "" do not.
bool LooksLikeUnitSet(std::string_view text) {
  if (text == "all") return true;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    if (!AllDigits(item.substr(0, dash))) return false;
    if (dash != std::string_view::npos && !AllDigits(item.substr(dash + 1))) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

UnitSet ParseUnitSet(std::string_view text) {
  if (!LooksLikeUnitSet(text)) {
    throw UsageError("'" + std::string(text) + "' is not a unit list (e.g. 3, 1,4 or 2-5)");
  }
  UnitSet units;
  // "all" sets every one of the kMaxUnits bits.
  if (text == "all") return units.set();
  const auto unitNumber = [](std::string_view digits) {
    return ParseNumber(digits, "a unit number", 1, kMaxUnits);
  };
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    const uint32_t first = unitNumber(item.substr(0, dash));
    const uint32_t last =
        dash == std::string_view::npos ? first : unitNumber(item.substr(dash + 1));
    if (last < first) throw UsageError("unit range '" + std::string(item) + "' runs backwards");
    // Unit numbers count from 1 and bits from 0, so "2-3" sets bits 1 and 2. Overlapping items
    // simply set the same bits again.
    for (uint32_t u = first; u <= last; ++u) units.set(u - 1);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return units;
}

std::vector<uint8_t> ParseHexBytes(std::string_view text, std::string_view what) {
  std::vector<int> digits;
  for (const char c : text) {
    // Spaces are dropped anywhere, even inside a pair, so "5 5AA" gives 55 AA. Any other non-hex
    // character becomes -1, which the check below refuses.
    if (c == ' ') continue;
    digits.push_back(HexDigit(c));
  }
  const bool wellFormed = !digits.empty() && digits.size() % 2 == 0 &&
                          std::find(digits.begin(), digits.end(), -1) == digits.end();
  if (!wellFormed) {
    throw UsageError(std::string(what) + " must be pairs of hexadecimal digits, not '" +
                     std::string(text) + "'");
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // The first digit of each pair is the high half of the byte.
    bytes.push_back(static_cast<uint8_t>(digits[i] * 16 + digits[i + 1]));
  }
  return bytes;
}

}  // namespace tarvek::sim::tool
