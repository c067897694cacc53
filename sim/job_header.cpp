/*
 * Turns the scrambled job-header payload into fields. ReadJobHeader unmasks a copy and then
 * checks, in this order, the length, that the two 512-byte copies are equal, the magic, the check
 * word at 508 and the byte sum at 510. It reports only the first failure, and ReadFields then
 * reads the block at fixed offsets.
 */
#include "sim/job_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/checksums.h"
#include "link/little_endian.h"

namespace tarvek::sim {

namespace {

constexpr size_t kSettingsAt = 4;

std::string FixedText(std::span<const uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

JobHeaderFields ReadFields(std::span<const uint8_t> block) {
  JobHeaderFields h;
  std::copy(block.begin(), block.end(), h.block.begin());
  // The 80 bytes from offset 4 always pass the parser's length test, so its result is always
  // present here.
  h.settings = *ParseJobSettings(block.subspan(kSettingsAt, JobSettingsFields::kSize));
  h.snFlags = block[84];
  h.snSize = block[85];
  h.maxProgCount = GetU32(block, 86);
  h.snStride = GetU16(block, 90);
  h.snAddr = GetU32(block, 92);
  h.snFirst = GetU32(block, 96);
  h.flashSum16 = GetU16(block, 100);
  h.fileAcc32 = GetU32(block, 102);
  // The option data is split within the block: 128 bytes from offset 112 and 204 bytes from offset
  // 304 make up the 332 option bytes.
  std::copy_n(block.begin() + 112, 128, h.optionData.begin());
  std::copy_n(block.begin() + 304, 204, h.optionData.begin() + 128);
  h.chipName = FixedText(block.subspan(240, 16));
  h.objFileName = FixedText(block.subspan(256, 48));
  return h;
}

}  // namespace

void UnmaskJobHeaderPayload(uint16_t seed, std::span<uint8_t> payload) {
  // Both key bytes have their top bit set. For seed 0x1234, k0 is 0x8A and k1 is 0xCC, applied to
  // the even and the odd payload bytes.
  const uint8_t k0 = static_cast<uint8_t>(((seed & 0xFF) ^ 0x3E) | 0x80);
  const uint8_t k1 = static_cast<uint8_t>(((seed >> 8) ^ 0x5E) | 0x80);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= (i % 2 == 0) ? k0 : k1;
}

std::variant<JobHeaderFields, JobHeaderError> ReadJobHeader(uint16_t seed,
                                                            std::span<const uint8_t> payload) {
  constexpr size_t kBlock = JobHeaderFields::kSize;
  if (payload.size() != 2 * kBlock) return JobHeaderError::kWrongLength;
  std::vector<uint8_t> plain(payload.begin(), payload.end());
  UnmaskJobHeaderPayload(seed, plain);
  const std::span<const uint8_t> first(plain.data(), kBlock);
  if (!std::equal(first.begin(), first.end(), plain.begin() + kBlock)) {
    return JobHeaderError::kCopiesDiffer;
  }
  if (std::memcmp(first.data(), "ZWLP", 4) != 0) return JobHeaderError::kBadMagic;
  if (Chk16(first, 0, 507) != GetU16(first, 508)) return JobHeaderError::kBadCheckWord;
  uint16_t sum = 0;
  for (size_t i = 0; i < 510; ++i) sum = static_cast<uint16_t>(sum + first[i]);
  if (sum != GetU16(first, 510)) return JobHeaderError::kBadSum;
  return ReadFields(first);
}

}  // namespace tarvek::sim
