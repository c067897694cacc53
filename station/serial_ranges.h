#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvek {

// Serial numbers a unit may program: first, first + stride, first + 2 x stride, ..., `count` of
// them, or without end for a unit programming off-line, which counts on by itself. A stride of 0
// is the one number `first`.
struct SerialRange {
  uint64_t first = 0;
  uint64_t stride = 0;
  std::optional<uint64_t> count;  // empty: open-ended

  // The last number, or empty for an open-ended range.
  std::optional<uint64_t> Last() const;
};

// Whether the two ranges hold a number in common.
bool Overlap(const SerialRange& a, const SerialRange& b);

// The numbers one run hands out, relative to its first number: each unit's range is `first` plus
// its offset, with its stride and count. On-line unit k of a run programs first + k x SnStep; an
// off-line unit i starts at first + i x SnStep and counts on by UnitCount x SnStep.
struct SerialClaimShape {
  struct Unit {
    int unit = 0;
    uint64_t offset = 0;
    uint64_t stride = 0;
    std::optional<uint64_t> count;
  };
  std::vector<Unit> units;
  // The run's increment: a claim moved on keeps the sequence it asked for (first plus a multiple
  // of this).
  uint64_t align = 1;

  // The claim's ranges when it starts at `first`.
  std::vector<SerialRange> At(uint64_t first) const;
};

// How a claim from `first` stands against the ranges already held for its job: empty when it is
// free; otherwise the next first number from which it is free: past every held range it met, in
// the claim's own sequence (first plus a multiple of its increment), or none below 2^32 (an
// open-ended range lies above, or the numbers would run out).
struct SerialConflict {
  uint64_t nextFree = 0;
  bool noneFree = false;
};
std::optional<SerialConflict> CheckClaim(const std::vector<SerialRange>& held,
                                         const SerialClaimShape& shape, uint64_t first);

}  // namespace tarvek
