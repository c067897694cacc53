/*
 * Arithmetic on serial-number ranges for the ledger: whether a range holds a number, whether two
 * progressions share one, and how far a run's claim must move to clear the held ranges. CheckClaim
 * builds the claim with SerialClaimShape::At and tests it with Overlap. It then steps forward
 * until the claim is free or the 32-bit numbers run out.
 */
#include "station/serial_ranges.h"

#include <algorithm>
#include <numeric>

namespace tarvek {

namespace {

// Serial numbers are 32-bit, so a range that reaches 2^32 cannot be handed out.
constexpr uint64_t kNumberSpace = uint64_t{1} << 32;

bool SingleNumber(const SerialRange& r) {
  return r.stride == 0 || (r.count && *r.count == 1);
}

bool Holds(const SerialRange& r, uint64_t x) {
  if (r.count && *r.count == 0) return false;
  if (x < r.first) return false;
  if (const auto last = r.Last(); last && x > *last) return false;
  if (r.stride == 0) return x == r.first;
  return (x - r.first) % r.stride == 0;
}

// The inverse of a modulo m (gcd(a, m) == 1, m >= 1).
int64_t Inverse(int64_t a, int64_t m) {
  // Extended Euclid, keeping only the coefficient of a. Example: a 2, m 3 ends with -1, which is
  // normalised to 2, since 2 x 2 = 4 leaves 1.
  int64_t oldR = a % m, r = m, oldS = 1, s = 0;
  while (r != 0) {
    const int64_t q = oldR / r;
    oldR -= q * r;
    std::swap(oldR, r);
    oldS -= q * s;
    std::swap(oldS, s);
  }
  return ((oldS % m) + m) % m;
}

}  // namespace

std::optional<uint64_t> SerialRange::Last() const {
  if (!count) return std::nullopt;
  if (*count == 0) return first;
  return first + (*count - 1) * stride;
}

bool Overlap(const SerialRange& a, const SerialRange& b) {
  if ((a.count && *a.count == 0) || (b.count && *b.count == 0)) return false;
  if (SingleNumber(a)) return Holds(b, a.first);
  if (SingleNumber(b)) return Holds(a, b.first);
  // x = a.first + i p = b.first + j q: solvable when gcd(p, q) divides the difference; the
  // solutions then repeat every lcm(p, q) from the first one at or above both starts.
  const auto p = static_cast<int64_t>(a.stride);
  const auto q = static_cast<int64_t>(b.stride);
  const int64_t g = std::gcd(p, q);
  const int64_t diff = static_cast<int64_t>(b.first) - static_cast<int64_t>(a.first);
  if (diff % g != 0) return false;
  const int64_t qg = q / g;
  // Example: a runs from 0 by 4 and b from 2 by 6. Then g is 2, diff 2 and qg 3, and k becomes 1 x
  // the inverse of 2 mod 3, which is 2. So x = 8 = 2 + 6, repeating every lcm of 12.
  int64_t k = ((diff / g) % qg + qg) % qg;
  k = static_cast<int64_t>((static_cast<uint64_t>(k) * static_cast<uint64_t>(Inverse(p / g, qg))) %
                           static_cast<uint64_t>(qg));
  const uint64_t lcm = static_cast<uint64_t>(p / g) * static_cast<uint64_t>(q);
  uint64_t x = a.first + static_cast<uint64_t>(k) * static_cast<uint64_t>(p);
  const uint64_t low = std::max(a.first, b.first);
  // Moves x up in whole lcm steps to the first common number at or above both starts, so only the
  // two ends remain to be checked.
  if (x < low) x += (low - x + lcm - 1) / lcm * lcm;
  const auto lastA = a.Last();
  const auto lastB = b.Last();
  return (!lastA || x <= *lastA) && (!lastB || x <= *lastB);
}

std::vector<SerialRange> SerialClaimShape::At(uint64_t first) const {
  std::vector<SerialRange> ranges;
  ranges.reserve(units.size());
  for (const Unit& u : units) ranges.push_back({first + u.offset, u.stride, u.count});
  return ranges;
}

std::optional<SerialConflict> CheckClaim(const std::vector<SerialRange>& held,
                                         const SerialClaimShape& shape, uint64_t first) {
  bool conflicted = false;
  uint64_t at = first;
  // Each round moves past one held range for good, so this ends after at most held.size() rounds.
  for (size_t round = 0; round <= held.size(); ++round) {
    const std::vector<SerialRange> claim = shape.At(at);
    for (const SerialRange& r : claim) {
      if (const auto last = r.Last(); last && *last >= kNumberSpace) return SerialConflict{0, true};
    }
    const SerialRange* met = nullptr;
    for (const SerialRange& h : held) {
      for (const SerialRange& r : claim) {
        if (Overlap(h, r)) {
          met = &h;
          break;
        }
      }
      if (met) break;
    }
    if (!met) {
      // A claim that is free at its own first number reports no conflict; once the claim has
      // moved, the free start it reached is returned.
      if (!conflicted) return std::nullopt;
      return SerialConflict{at, false};
    }
    conflicted = true;
    const auto last = met->Last();
    if (!last) return SerialConflict{0, true};
    at = std::max(at + 1, *last + 1);
    const uint64_t align = std::max<uint64_t>(shape.align, 1);
    // Rounds up into the claim's own sequence. Example: first 100, align 4 and a held range ending
    // at 105 give at = 106, which becomes 108.
    at = first + (at - first + align - 1) / align * align;
    if (at >= kNumberSpace) return SerialConflict{0, true};
  }
  return SerialConflict{0, true};
}

}  // namespace tarvek
