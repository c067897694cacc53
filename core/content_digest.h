#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvek {

// FNV-1a over 64 bits: a fingerprint that tells two contents apart (a job, a chip's flash), not a
// protection against anyone forging one.
class ContentDigest {
 public:
  void Add(std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) value_ = (value_ ^ b) * kPrime;
  }
  void Add(std::string_view text) {
    for (const char c : text) value_ = (value_ ^ static_cast<uint8_t>(c)) * kPrime;
  }
  uint64_t Value() const { return value_; }

 private:
  static constexpr uint64_t kPrime = 0x100000001b3ULL;
  uint64_t value_ = 0xcbf29ce484222325ULL;
};

inline uint64_t DigestOf(std::span<const uint8_t> bytes) {
  ContentDigest digest;
  digest.Add(bytes);
  return digest.Value();
}

}  // namespace tarvek
