/*
 * Parses integers typed by the operator. One shared routine trims blanks, takes an optional sign
 * and a hexadecimal prefix, converts the digits with std::from_chars and bounds the result. The
 * 32-bit, 64-bit, address and throwing entry points differ only in that bound and in how a failure
 * is reported.
 */
#include "core/typed_number.h"

#include <charconv>

#include "core/str_printf.h"

namespace tarvek {

namespace {

// Only spaces and tabs are removed; any other whitespace makes the conversion fail later.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `wide`: the value may take any 64-bit pattern, as for fields of which the low bits are kept.
std::optional<int64_t> ParseTyped(std::string_view text, bool wide) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text[0] == 'x' || text[0] == 'X' || text[0] == '$')) {
    base = 16;
    text.remove_prefix(1);
  }
  // A bare sign or prefix ("-", "0x", "$") leaves nothing to convert and is refused.
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars takes no sign or prefix itself. So a second sign ("--5"), a blank after the sign
  // ("- 5") or any trailing character fails here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Hexadecimal text may spell the full 32-bit pattern (0xFFFFFFFF); decimal must fit signed.
  const uint64_t limit = wide         ? 0x7FFFFFFFFFFFFFFFull
                         : base == 16 ? 0xFFFFFFFFull
                                      : 0x7FFFFFFFull + (negative ? 1 : 0);
  // Decimal "-2147483648" passes through the extra one, but "2147483648" does not. Hexadecimal
  // allows 0xFFFFFFFF in either sign, so "-0xFFFFFFFF" gives -4294967295. The wide bound keeps the
  // cast and the negation inside int64_t.
  if (magnitude > limit) return std::nullopt;
  const auto value = static_cast<int64_t>(magnitude);
  return negative ? -value : value;
}

}  // namespace

std::optional<int64_t> ParseTypedInteger(std::string_view text) {
  return ParseTyped(text, false);
}

std::optional<int64_t> ParseTypedInteger64(std::string_view text) {
  return ParseTyped(text, true);
}

int64_t TypedIntegerOrThrow(std::string_view text) {
  const auto value = ParseTypedInteger(text);
  if (!value) throw IntegerConversionError(NotAnIntegerText(text));
  return *value;
}

int64_t TypedInteger64OrThrow(std::string_view text) {
  const auto value = ParseTypedInteger64(text);
  if (!value) throw IntegerConversionError(NotAnIntegerText(text));
  return *value;
}

std::optional<uint32_t> ParseTypedAddress(std::string_view text) {
  const auto value = ParseTypedInteger(text);
  // Hexadecimal text reaches 0xFFFFFFFF, while decimal text stops at 2147483647, the signed bound
  // of ParseTypedInteger.
  if (!value || *value < 0 || *value > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::string NotAnIntegerText(std::string_view text) {
  return StrPrintf("'%.*s' is not a valid integer value", static_cast<int>(text.size()),
                   text.data());
}

}  // namespace tarvek
