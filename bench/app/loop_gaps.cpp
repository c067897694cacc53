#include "bench/app/loop_gaps.h"

#include <algorithm>
#include <fstream>

bool WriteLoopGaps(const std::string& path, const std::vector<LoopGap>& gaps) {
  std::ofstream out(path);
  for (const LoopGap& gap : gaps) out << gap.endMonotonicNs << ' ' << gap.lateNs << '\n';
  out.flush();
  return out.good();
}

std::vector<LoopGap> ReadLoopGaps(const std::string& path) {
  std::vector<LoopGap> gaps;
  std::ifstream in(path);
  LoopGap gap{};
  while (in >> gap.endMonotonicNs >> gap.lateNs) gaps.push_back(gap);
  return gaps;
}

std::vector<int64_t> UnsharedLateNs(const std::vector<LoopGap>& gaps,
                                    const std::vector<LoopGap>& control) {
  std::vector<LoopGap> sorted = control;
  std::sort(sorted.begin(), sorted.end(),
            [](const LoopGap& a, const LoopGap& b) { return a.endMonotonicNs < b.endMonotonicNs; });
  std::vector<int64_t> unshared;
  unshared.reserve(gaps.size());
  for (const LoopGap& gap : gaps) {
    const int64_t from = gap.endMonotonicNs - gap.lateNs;
    const int64_t to = gap.endMonotonicNs;
    int64_t shared = 0;
    // The control's late spans are one after another: the first that ends after `from` onwards.
    auto it = std::upper_bound(
        sorted.begin(), sorted.end(), from,
        [](int64_t at, const LoopGap& other) { return at < other.endMonotonicNs; });
    for (; it != sorted.end() && it->endMonotonicNs - it->lateNs < to; ++it) {
      shared += std::max<int64_t>(
          0, std::min(to, it->endMonotonicNs) - std::max(from, it->endMonotonicNs - it->lateNs));
    }
    unshared.push_back(std::max<int64_t>(0, gap.lateNs - shared));
  }
  return unshared;
}
