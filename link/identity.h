#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/firmware_file.h"

namespace tarvek {

// The unit's answer to the search probe (no check word):
//    0  3 bytes  A3 A5 35
//    6  u16      n, must not be 0
//   28  n + 1    identification text, "TarvekIFN V1.0" and a NUL; a byte below 0x20 or from 0x80
//                on ends the text, and so does the end of the reply (some units send no NUL)

inline constexpr std::string_view kProgrammerName = "TarvekIFN";
// The model name of a unit that must be upgraded before it can be used.
inline constexpr std::string_view kGenericProgrammerName = "TarvekXXX-XX";

// Results besides the comparison's sign (negative or positive for another name).
inline constexpr int kIdentityMatch = 0;
inline constexpr int kIdentityOutdated = 3;
inline constexpr int kIdentityMalformed = 15;

struct IdentityResult {
  int result = kIdentityMalformed;
  // The whole identification text, on a match.
  std::string text;
};

// Identifies a unit from its decoded reply `reply` (exactly the decoded bytes): kIdentityMalformed
// without the prefix, with n = 0 or when the reply ends before offset 28; the sign of
// the comparison when the text does not begin with `expected`; otherwise kIdentityOutdated when
// the version in the text (the first "V" after a blank, up to a blank or comma, at most 8
// characters) is below as many characters of `fwVersion` (byte-wise), else kIdentityMatch. A text
// without such a version counts as up to date.
IdentityResult ParseIdentity(std::span<const uint8_t> reply, std::string_view expected,
                             const std::array<uint8_t, kFwVersionSize>& fwVersion);

// The prefix and name checks of ParseIdentity alone: kIdentityMatch when the text begins with
// `expected`.
int ParseGenericIdentity(std::span<const uint8_t> reply, std::string_view expected);

}  // namespace tarvek
