#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvek {

// A number typed by the operator: decimal digits, or hexadecimal digits after "0x", "x" or "$"
// (either case), optionally signed. Surrounding blanks are ignored. Values that do not fit a
// 32-bit integer are not numbers.
std::optional<int64_t> ParseTypedInteger(std::string_view text);

// The same, read as a 64-bit integer: for fields of which only the low 32 bits are kept.
std::optional<int64_t> ParseTypedInteger64(std::string_view text);

// The same, for an unsigned 32-bit address or count: negative values are refused.
std::optional<uint32_t> ParseTypedAddress(std::string_view text);

// "'%s' is not a valid integer value": the conversion error shown for a text that is no number.
std::string NotAnIntegerText(std::string_view text);

// A typed number that is not one (NotAnIntegerText). It stops the command that met it.
class IntegerConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The integer value of a typed text, or IntegerConversionError.
int64_t TypedIntegerOrThrow(std::string_view text);
int64_t TypedInteger64OrThrow(std::string_view text);

}  // namespace tarvek
