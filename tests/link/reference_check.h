#pragma once

#include <cstdint>
#include <vector>

namespace tarvek::testing {

// The check word computed the plain way, so that expected packets do not come from the code under
// test.
inline uint16_t ReferenceChk16(const std::vector<uint8_t>& bytes, size_t count) {
  uint16_t r = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool low = (r & 1u) != 0;
    r = static_cast<uint16_t>((r >> 1) ^ bytes[i] ^ (low ? 0x4A12u : 0u));
  }
  return r;
}

// Appends the check word of all bytes so far, low byte first.
inline std::vector<uint8_t> WithCheck(std::vector<uint8_t> packet) {
  const uint16_t w = ReferenceChk16(packet, packet.size());
  packet.push_back(static_cast<uint8_t>(w & 0xFF));
  packet.push_back(static_cast<uint8_t>(w >> 8));
  return packet;
}

}  // namespace tarvek::testing
