#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "sim/job_settings_fields.h"

namespace tarvek::sim {

// The 512-byte job block that a download starts with, as the unit reads it.
struct JobHeaderFields {
  static constexpr size_t kSize = 512;
  static constexpr size_t kOptionBytes = 332;

  std::array<uint8_t, kSize> block{};  // descrambled, as the host built it
  JobSettingsFields settings;
  uint8_t snFlags = 0;
  uint8_t snSize = 0;
  uint32_t maxProgCount = 0;
  uint16_t snStride = 0;  // this unit's step from one chip's serial number to the next
  uint32_t snAddr = 0;
  uint32_t snFirst = 0;  // this unit's first serial number
  uint16_t flashSum16 = 0;
  uint32_t fileAcc32 = 0;
  std::array<uint8_t, kOptionBytes> optionData{};  // the host's option data, bytes 0..331
  std::string chipName;
  std::string objFileName;

  bool SerialNumberOn() const { return (snFlags & 0x01) != 0; }
  bool SerialNumberBigEndian() const { return (snFlags & 0x04) != 0; }
  bool CountLimitOn() const { return (snFlags & 0x40) != 0; }
};

enum class JobHeaderError {
  kWrongLength,   // the payload is not two 512-byte copies
  kCopiesDiffer,  // the two descrambled copies are not the same block
  kBadMagic,
  kBadCheckWord,  // Chk16 of bytes 0..507
  kBadSum,        // 16-bit byte sum of bytes 0..509
};

// Undoes the seed's XOR mask on a job-header payload in place (the mask is its own inverse).
void UnmaskJobHeaderPayload(uint16_t seed, std::span<uint8_t> payload);

// Descrambles the 1024-byte payload of the job-header command with the seed from its param,
// checks both copies and reads the fields.
std::variant<JobHeaderFields, JobHeaderError> ReadJobHeader(uint16_t seed,
                                                            std::span<const uint8_t> payload);

}  // namespace tarvek::sim
