/*
 * Stores and compares event-loop gap records. Write and Read move them through a text file of "end
 * late" pairs, and UnsharedLateNs subtracts the overlap with another loop's late spans on the
 * shared monotonic clock. SummariseStalls turns lateness values into millisecond figures in a JSON
 * object.
 */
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
    // Each gap covers (end - late, end]: an end at 50 ms with 8 ms late spans 42 to 50 ms.
    const int64_t from = gap.endMonotonicNs - gap.lateNs;
    const int64_t to = gap.endMonotonicNs;
    int64_t shared = 0;
    // The control's late spans are one after another: the first that ends after `from` onwards.
    auto it = std::upper_bound(
        sorted.begin(), sorted.end(), from,
        [](int64_t at, const LoopGap& other) { return at < other.endMonotonicNs; });
    // The walk stops at the first control span starting at or after `to`. Each overlap is clipped
    // to the gap, so a control span from 40 to 46 ms against 42 to 50 ms adds 4 ms.
    for (; it != sorted.end() && it->endMonotonicNs - it->lateNs < to; ++it) {
      shared += std::max<int64_t>(
          0, std::min(to, it->endMonotonicNs) - std::max(from, it->endMonotonicNs - it->lateNs));
    }
    unshared.push_back(std::max<int64_t>(0, gap.lateNs - shared));
  }
  return unshared;
}

void SummariseStalls(const QString& name, std::vector<int64_t> lateNs, QJsonObject& figures) {
  std::sort(lateNs.begin(), lateNs.end());
  const auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
  const auto quantile = [&](double q) {
    if (lateNs.empty()) return 0.0;
    // The index is rounded to the nearest rank: with 101 values, p99 is index 99 (99.5 truncated)
    // and p50 is index 50.
    const auto at = static_cast<size_t>(q * static_cast<double>(lateNs.size() - 1) + 0.5);
    return ms(lateNs[std::min(at, lateNs.size() - 1)]);
  };
  figures[name + "_max_ms"] = lateNs.empty() ? 0.0 : ms(lateNs.back());
  figures[name + "_p99_ms"] = quantile(0.99);
  figures[name + "_p50_ms"] = quantile(0.50);
  figures[name + "s_over_16ms"] = static_cast<qint64>(
      std::count_if(lateNs.begin(), lateNs.end(), [](int64_t ns) { return ns > 16000000; }));
}
