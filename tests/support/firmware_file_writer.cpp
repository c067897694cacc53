/*
 * Builds a firmware file in one growing byte vector: the masked magic and the version, five
 * little-endian header words, the key table, the scrambled and padded payload, a fixed trailer,
 * and finally a byte sum over everything before it.
 */
#include "tests/support/firmware_file_writer.h"

#include <algorithm>

namespace tarvek::testing {

namespace {

void Append16(std::vector<uint8_t>& f, uint16_t v) {
  f.push_back(static_cast<uint8_t>(v & 0xFF));
  f.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> DummyFirmwareKeys() {
  std::vector<uint8_t> keys(kFirmwareKeyTableSize);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  return keys;
}

std::vector<uint8_t> DummyFirmwarePayload(size_t n) {
  std::vector<uint8_t> payload(n);
  for (size_t i = 0; i < n; ++i) payload[i] = static_cast<uint8_t>((i * 5 + (i >> 8)) & 0xFF);
  return payload;
}

std::vector<uint8_t> FirmwareFile(const FirmwareFileContent& c) {
  const std::vector<uint8_t> keys = c.keyTable.empty() ? DummyFirmwareKeys() : c.keyTable;
  std::vector<uint8_t> f;
  // The literal's terminating zero is not part of the std::string, so exactly seven magic bytes
  // are written.
  for (const char ch : std::string("ZenFmWr")) f.push_back(static_cast<uint8_t>(ch ^ 0x29));
  for (size_t i = 0; i < 8; ++i) {
    f.push_back(i < c.version.size() ? static_cast<uint8_t>(c.version[i]) : 0);
  }
  // The payload length is kept to 16 bits, so a payload over 65535 bytes records only the low word
  // of its size.
  const uint16_t n = static_cast<uint16_t>(c.payload.size());
  Append16(f, c.mask);
  Append16(f, static_cast<uint16_t>(c.fwEnd ^ c.mask));
  Append16(f, static_cast<uint16_t>(0x0100 ^ c.mask));
  Append16(f, static_cast<uint16_t>(0x0200 ^ c.mask));
  Append16(f, static_cast<uint16_t>(n ^ c.mask));
  for (size_t i = 0; i < kFirmwareKeyTableSize; ++i) f.push_back(i < keys.size() ? keys[i] : 0);

  const size_t padded = (c.payload.size() + 15) / 16 * 16;
  const auto key = [&keys](size_t at) -> uint8_t { return at < keys.size() ? keys[at] : 0; };
  // Example: byte i = 5 lies in group 1 and takes key byte 4·1 + 5 % 2 = 5; padding bytes past the
  // payload are zeros XORed with their key byte.
  for (size_t i = 0; i < padded; ++i) {
    const size_t group = (i / 4) % 1024;
    const uint8_t plain = i < c.payload.size() ? c.payload[i] : 0;
    f.push_back(static_cast<uint8_t>(plain ^ key(4 * group + (i % 2))));
  }
  f.insert(f.end(), 876, c.trailerFill);
  uint32_t sum = 0;
  for (const uint8_t b : f) sum += b;
  // The sum is appended low byte first and does not cover its own four bytes.
  for (size_t i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>((sum >> (8 * i)) & 0xFF));
  return f;
}

}  // namespace tarvek::testing
