#include "link/identity.h"

#include <algorithm>
#include <optional>

#include "link/frame.h"
#include "link/little_endian.h"

namespace tarvek {

namespace {

constexpr size_t kTextOffset = 28;
constexpr size_t kVersionMax = 8;

// The identification text up to its first byte outside 0x20..0x7F, taken from at most n + 1
// bytes at offset 28 and no further than the reply goes: a unit may end its reply with the text,
// or announce more than it sends. Nothing when the reply is not an identification or ends before
// the text could begin.
std::optional<std::string> IdentityText(std::span<const uint8_t> reply) {
  if (reply.size() < kTextOffset ||
      !std::equal(kIdentityPrefix.begin(), kIdentityPrefix.end(), reply.begin())) {
    return std::nullopt;
  }
  const size_t n = GetU16(reply, kPacketLengthOffset);
  if (n == 0) return std::nullopt;
  std::string text;
  for (const uint8_t b : reply.subspan(kTextOffset, std::min(n + 1, reply.size() - kTextOffset))) {
    if (b < 0x20 || b >= 0x80) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

// The sign of comparing the first expected.size() characters, the end of the text counting as NUL.
int ComparePrefix(std::string_view text, std::string_view expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto a = static_cast<uint8_t>(i < text.size() ? text[i] : '\0');
    const auto b = static_cast<uint8_t>(expected[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

std::string_view VersionIn(std::string_view text) {
  for (size_t v = 1; v < text.size(); ++v) {
    if (text[v] != 'V' || text[v - 1] != ' ') continue;
    size_t end = v;
    while (end < text.size() && end - v < kVersionMax && text[end] != ' ' && text[end] != ',') {
      ++end;
    }
    return text.substr(v, end - v);
  }
  return {};
}

}  // namespace

IdentityResult ParseIdentity(std::span<const uint8_t> reply, std::string_view expected,
                             const std::array<uint8_t, kFwVersionSize>& fwVersion) {
  const auto text = IdentityText(reply);
  if (!text) return {};
  const int order = ComparePrefix(*text, expected);
  if (order != 0) return {order, {}};
  const std::string_view version = VersionIn(*text);
  for (size_t i = 0; i < version.size(); ++i) {
    const auto unitByte = static_cast<uint8_t>(version[i]);
    if (unitByte != fwVersion[i]) {
      return {unitByte < fwVersion[i] ? kIdentityOutdated : kIdentityMatch, *text};
    }
  }
  return {kIdentityMatch, *text};
}

int ParseGenericIdentity(std::span<const uint8_t> reply, std::string_view expected) {
  const auto text = IdentityText(reply);
  if (!text) return kIdentityMalformed;
  return ComparePrefix(*text, expected);
}

}  // namespace tarvek
