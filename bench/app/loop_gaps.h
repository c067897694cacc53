#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// The gaps between the timeouts of an event loop's 1 ms probe, on the monotonic clock that every
// process of the machine shares, so that two loops' stalls can be laid side by side.
struct LoopGap {
  int64_t endMonotonicNs;  // when the late timeout came
  int64_t lateNs;          // by how much it was later than the one before plus its interval
};

// One "end late" pair a line; false when the file could not be written whole.
bool WriteLoopGaps(const std::string& path, const std::vector<LoopGap>& gaps);
// Empty when the file is missing or unreadable.
std::vector<LoopGap> ReadLoopGaps(const std::string& path);

// For each of `gaps`, the part of its lateness during which `control` (another loop at the same
// time) was late too; what is left is the stall `gaps`' loop did not share.
std::vector<int64_t> UnsharedLateNs(const std::vector<LoopGap>& gaps,
                                    const std::vector<LoopGap>& control);

// Adds `name`_max_ms, _p50_ms, _p99_ms and `name`s_over_16ms (one frame) of the stalls to
// `figures`.
void SummariseStalls(const QString& name, std::vector<int64_t> lateNs, QJsonObject& figures);
