#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvek::testing {

// Builds flash driver files in the units' file format with dummy content, so that tests and the
// simulator never need a real driver. Nothing here is a real driver.
struct DriverFileContent {
  std::vector<uint8_t> code;                                // the n code bytes at offset 64
  std::array<std::pair<uint16_t, uint16_t>, 5> routines{};  // (offset, length) per operation
  std::array<uint8_t, 16> keyRow{0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE,
                                 0x11, 0x33, 0x55, 0x77, 0x99, 0xBB, 0xDD, 0xFF};
  uint8_t tailFill = 0x5A;  // the 40 bytes behind the code
};

// The decoded file: what the host's image holds after a successful load.
inline std::vector<uint8_t> PlainDriverFile(const DriverFileContent& c) {
  std::vector<uint8_t> f(64 + c.code.size() + 40, 0);
  const std::string magic = "KVFLSDRV";
  for (size_t i = 0; i < magic.size(); ++i) f[i] = static_cast<uint8_t>(magic[i]);
  f[8] = 0x01;
  f[9] = 0x02;
  uint16_t r = 0;  // check word of the code, computed the plain way
  for (const uint8_t b : c.code) {
    const bool low = (r & 1u) != 0;
    r = static_cast<uint16_t>((r >> 1) ^ b ^ (low ? 0x4A12u : 0u));
  }
  f[10] = static_cast<uint8_t>(r & 0xFF);
  f[11] = static_cast<uint8_t>(r >> 8);
  f[12] = static_cast<uint8_t>(c.code.size() & 0xFF);
  f[13] = static_cast<uint8_t>(c.code.size() >> 8);
  for (size_t i = 0; i < 16; ++i) f[16 + i] = c.keyRow[i];
  for (size_t e = 0; e < 5; ++e) {
    f[32 + 4 * e] = static_cast<uint8_t>(c.routines[e].first & 0xFF);
    f[33 + 4 * e] = static_cast<uint8_t>(c.routines[e].first >> 8);
    f[34 + 4 * e] = static_cast<uint8_t>(c.routines[e].second & 0xFF);
    f[35 + 4 * e] = static_cast<uint8_t>(c.routines[e].second >> 8);
  }
  for (size_t i = 0; i < c.code.size(); ++i) f[64 + i] = c.code[i];
  for (size_t i = 0; i < 40; ++i) f[64 + c.code.size() + i] = c.tailFill;
  return f;
}

// Scrambles bytes 32.. of a plain file the way the units' files are stored.
inline std::vector<uint8_t> ScrambleDriverFile(std::vector<uint8_t> f) {
  for (size_t at = 32; at < f.size(); ++at) {
    const size_t block = (at - 32) / 16;
    const size_t column = (at - 32) % 16;
    f[at] ^= static_cast<uint8_t>(0x6B ^ (block & 0xFF) ^ f[16 + column]);
  }
  return f;
}

inline std::vector<uint8_t> DriverFile(const DriverFileContent& c) {
  return ScrambleDriverFile(PlainDriverFile(c));
}

// Dummy code of `n` bytes that covers every byte value, the framing bytes included.
inline std::vector<uint8_t> DummyDriverCode(size_t n) {
  std::vector<uint8_t> code(n);
  for (size_t i = 0; i < n; ++i) code[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  return code;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarvek::testing
