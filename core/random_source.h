#pragma once

#include <cstdint>
#include <random>

namespace tarvek {

// The program's one pseudo-random generator (job seeds, the random bytes of the job settings,
// project file masks). It is passed in rather than reached globally so that tests can script it.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A value in 0 .. range - 1; 0 when range is 0.
  virtual uint32_t Random(uint32_t range) = 0;
};

// The generator the programs use.
class StdRandomSource : public RandomSource {
 public:
  StdRandomSource() : engine_(std::random_device{}()) {}
  explicit StdRandomSource(uint32_t seed) : engine_(seed) {}

  uint32_t Random(uint32_t range) override {
    if (range == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace tarvek
