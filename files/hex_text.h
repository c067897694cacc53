#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace tarvek {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
// The two digits of every byte value, so a byte costs one two-character copy.
inline constexpr std::array<std::array<char, 2>, 256> kUpperHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (unsigned v = 0; v < 256; ++v)
    pairs[v] = {kUpperHexDigits[v >> 4], kUpperHexDigits[v & 0x0F]};
  return pairs;
}();

// The eight upper-case hex digits of four bytes, first byte first, in the order they are written:
// each nibble is spread into a byte of its own, and 0..9 and A..F are made from it at once.
inline void PutHexDigits4(char* out, const uint8_t* bytes) {
  uint64_t v = (uint64_t{bytes[0]} << 24) | (uint64_t{bytes[1]} << 16) | (uint64_t{bytes[2]} << 8) |
               bytes[3];
  v = ((v & 0xFFFF0000u) << 16) | (v & 0x0000FFFFu);
  v = ((v & 0x0000FF000000FF00u) << 8) | (v & 0x000000FF000000FFu);
  v = ((v & 0x00F000F000F000F0u) << 4) | (v & 0x000F000F000F000Fu);
  // One nibble a byte, the first digit in the highest byte; 1 in each byte whose nibble is 10..15.
  const uint64_t letters = ((v + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  v += 0x3030303030303030u + letters * ('A' - '9' - 1);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(out, &v, sizeof v);
}

// One text record of an object file, built in place and appended to the output in one piece.
class RecordText {
 public:
  void Char(char c) { text_[length_++] = c; }
  void Byte(uint8_t value) {
    std::memcpy(text_ + length_, kUpperHexPairs[value].data(), 2);
    length_ += 2;
  }
  // The digits of every byte of `data` (at most 255 bytes); returns the low 8 bits of their sum.
  uint8_t Bytes(std::span<const uint8_t> data) {
    size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
      PutHexDigits4(text_ + length_, data.data() + i);
      length_ += 8;
    }
    for (; i < data.size(); ++i) Byte(data[i]);
    unsigned sum = 0;
    for (const uint8_t b : data) sum += b;
    return static_cast<uint8_t>(sum);
  }
  void AppendTo(std::string& out) const { out.append(text_, length_); }

 private:
  char text_[2 + 2 * (1 + 4 + 255 + 1) + 2];  // type, count, address, data, checksum, CR LF
  size_t length_ = 0;
};

// Builds Intel HEX records (":" count address type data checksum, CR LF) into a string.
class HexRecordWriter {
 public:
  explicit HexRecordWriter(std::string& out) : out_(out) {}
  void Record(uint8_t type, uint16_t address, std::span<const uint8_t> data) {
    const auto count = static_cast<uint8_t>(data.size());
    auto sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
    RecordText text;
    text.Char(':');
    text.Byte(count);
    text.Byte(static_cast<uint8_t>(address >> 8));
    text.Byte(static_cast<uint8_t>(address & 0xFF));
    text.Byte(type);
    sum = static_cast<uint8_t>(sum + text.Bytes(data));
    text.Byte(static_cast<uint8_t>(-sum));
    text.Char('\r');
    text.Char('\n');
    text.AppendTo(out_);
  }

 private:
  std::string& out_;
};

}  // namespace tarvek
