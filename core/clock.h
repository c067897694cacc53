#pragma once

#include <ctime>

namespace tarvek {

// The local date and time the program stamps its log lines (and, later, its log file names) with.
// Passed in rather than read from the system, so tests can set the hour.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm Now() const = 0;
};

// The machine's local time.
class SystemClock : public Clock {
 public:
  std::tm Now() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }
};

// A clock that stands still until it is set; for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::tm at = {}) : at_(at) {}
  std::tm Now() const override { return at_; }
  void Set(std::tm at) { at_ = at; }

 private:
  std::tm at_;
};

}  // namespace tarvek
