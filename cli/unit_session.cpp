#include "cli/unit_session.h"

#include <algorithm>

#include "link/starters.h"
#include "link/supervision.h"
#include "serial/device_search.h"

namespace tarvek::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kTickInterval{kSupervisionTickMs};
// How long the answers to a search are waited for once the search has sent its probes, unless
// every unit has answered before: the search's own time-out budget (300 ticks of 10 ms). The units
// answer within milliseconds; a listed port without a unit behind it costs this much, and a
// machine slowed down by other work still gets its answers in.
constexpr milliseconds kAnswerWait{3000};
// The start-up timer's pause before it searches again after firmware upgrades.
constexpr milliseconds kRescanPause{500};
// Searches after upgrades, at most: a unit that comes back from every upgrade with the generic
// name would otherwise be upgraded for ever.
constexpr int kMaxRescans = 3;
// Upgrades end by their replies or by the supervision's time-out; this only guards against a unit
// that keeps sending bytes without ever answering.
constexpr milliseconds kUpgradeHangGuard{300000};
constexpr milliseconds kSendHangGuard{5000};
// Long enough to stand for "no limit" and short enough not to overflow the clock.
constexpr milliseconds kNoLimit{std::chrono::hours(24 * 365)};

}  // namespace

UnitSession::UnitSession(Lent lent, PortSources sources)
    : ctx_{*link_,      units_,        lent.chip, lent.images, lent.job,
           lent.driver, lent.firmware, random_,   lent.op},
      sources_(std::move(sources)),
      ports_(std::make_unique<UnitPorts>(sink_, ctx_, box_)),
      nextTick_(Clock::now() + kTickInterval) {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ports_->Comm(unit).OnRequestHangup = [this, unit](TComm&) {
      hungUp_[unit] = true;
      ports_->RequestHangup(unit);
      if (onHangup_) onHangup_(unit);
    };
  }
}

UnitSession::~UnitSession() {
  ports_.reset();
}

std::string UnitSession::PortOf(int unit) {
  return ports_->Comm(unit).CommName();
}

void UnitSession::FindUnits() {
  const auto everyOpenUnitAnswered = [this] {
    if (units_.FoundCount >= link_->UnitCount) return true;
    for (int unit = 0; unit < link_->UnitCount; ++unit) {
      if (ports_->Comm(unit).IsOpen() && !link_->UnitConnected[unit]) return false;
    }
    return true;
  };
  for (int rescan = 0;; ++rescan) {
    hungUp_.fill(false);
    BitBtnFindDevClick(*ports_, sources_);
    RunUntil(everyOpenUnitAnswered, kAnswerWait);
    RunUntil([this] { return !AnyRunning(); }, kUpgradeHangGuard);
    if (units_.FoundCount >= link_->UnitCount) return;
    if (!units_.RescanAfterUpgrade || AnyUpgrading() || rescan == kMaxRescans) return;
    units_.RescanAfterUpgrade = false;
    RunUntil([] { return false; }, kRescanPause);
  }
}

PerUnit<bool> UnitSession::RunOnIdleUnits(std::optional<uint8_t> autoSeq,
                                          const std::function<void(int unit)>& starter) {
  PerUnit<bool> started{};
  StartOnIdleUnits(ctx_, autoSeq, [&](int unit) {
    started[unit] = true;
    starter(unit);
  });
  RunUntil([this] { return !AnyRunning(); }, kNoLimit);
  return started;
}

void UnitSession::RunOnUnit(int unit, const std::function<void()>& starter) {
  starter();
  RunUntil([this, unit] { return !Running(unit); }, kNoLimit);
}

bool UnitSession::RunUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= nextTick_) {
      Tick();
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

void UnitSession::FlushOutput(milliseconds lineTime) {
  RunUntil(
      [this] {
        for (int unit = 0; unit < kMaxUnits; ++unit) {
          if (!ports_->Comm(unit).SendIdle()) return false;
        }
        return true;
      },
      kSendHangGuard);
  RunUntil([] { return false; }, lineTime);
}

bool UnitSession::Running(int unit) const {
  return units_.UnitBusy[unit] && !hungUp_[unit];
}

void UnitSession::Tick() {
  SuperviseUnits(ctx_);
  if (onTick_) onTick_();
}

bool UnitSession::AnyRunning() const {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    if (Running(unit)) return true;
  }
  return false;
}

bool UnitSession::AnyUpgrading() const {
  for (int unit = 0; unit < std::min(link_->UnitCount, kMaxUnits); ++unit) {
    if (units_.UnitUpgrading[unit]) return true;
  }
  return false;
}

}  // namespace tarvek::cli
