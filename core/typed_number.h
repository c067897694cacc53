#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvek {

// A number typed by the operator: decimal digits, or hexadecimal digits after "0x", "x" or "$"
// (either case), optionally signed. Surrounding blanks are ignored. Values that do not fit a
// 32-bit integer are not numbers.
std::optional<int64_t> ParseTypedInteger(std::string_view text);

// The same, for an unsigned 32-bit address or count: negative values are refused.
std::optional<uint32_t> ParseTypedAddress(std::string_view text);

// "'%s' is not a valid integer value": the conversion error shown for a text that is no number.
std::string NotAnIntegerText(std::string_view text);

}  // namespace tarvek
