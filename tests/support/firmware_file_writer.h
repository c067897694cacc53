#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvek::testing {

// Builds programmer firmware files in the units' file format with dummy content, so that tests,
// the simulator and the demo never need a real firmware. Nothing here is a real firmware.
//
// Layout: the magic "ZenFmWr" with every byte XOR 0x29; 8 version bytes; the mask word M; FwEnd,
// two unused words and the payload length N, each XOR M; 3290 key bytes; the payload, scrambled
// four bytes at a time (group g with key bytes 4g and 4g + 1 of the table, as k0 k1 k0 k1, the
// group position wrapping after 1024 groups; key positions past the table count as 0) and padded
// to a multiple of 16; an 876-byte trailer; the 32-bit byte sum of everything before it.
struct FirmwareFileContent {
  std::string version = "V1.1";  // at most 8 characters, zero-padded
  uint16_t fwEnd = 0x2000;       // the units get (fwEnd - 4096) / 1024 + 1 blocks
  uint16_t mask = 0x5AC3;
  std::vector<uint8_t> payload;   // the N firmware bytes
  std::vector<uint8_t> keyTable;  // 3290 bytes; DummyFirmwareKeys() when empty
  uint8_t trailerFill = 0xA5;
};

inline constexpr size_t kFirmwareKeyTableSize = 3290;
inline constexpr size_t kFirmwarePayloadOffset = 3315;

std::vector<uint8_t> FirmwareFile(const FirmwareFileContent& content);
std::vector<uint8_t> DummyFirmwareKeys();
// Dummy firmware of `n` bytes that covers every byte value, the framing bytes included.
std::vector<uint8_t> DummyFirmwarePayload(size_t n);

}  // namespace tarvek::testing
