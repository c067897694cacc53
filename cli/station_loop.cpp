#include "cli/station_loop.h"

#include <algorithm>

#include "link/supervision.h"

namespace tarvek::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kTickInterval{kSupervisionTickMs};
constexpr milliseconds kSendHangGuard{5000};

}  // namespace

bool StationLoop::RunUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= nextTick_) {
      station_.Tick();
      if (onTick_) onTick_();
      // A late tick is not made up for, as a window's timer does not queue missed ticks.
      nextTick_ = std::max(nextTick_ + kTickInterval, now);
      continue;
    }
    if (now >= deadline) return false;
    // Received bytes are handled the moment they are posted; the wait only ends for the tick.
    const auto wait = std::chrono::ceil<milliseconds>(std::min(nextTick_, deadline) - now);
    sink_.WaitAndPump(wait);
  }
}

void StationLoop::FlushOutput(milliseconds lineTime) {
  RunUntil(
      [this] {
        for (int unit = 0; unit < kMaxUnits; ++unit) {
          if (!station_.Ports().Comm(unit).SendIdle()) return false;
        }
        return true;
      },
      kSendHangGuard);
  RunUntil([] { return false; }, lineTime);
}

}  // namespace tarvek::cli
