#pragma once

#include <array>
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

// One text record of an object file, built in place and appended to the output in one piece.
class RecordText {
 public:
  void Char(char c) { text_[length_++] = c; }
  void Byte(uint8_t value) {
    std::memcpy(text_ + length_, kUpperHexPairs[value].data(), 2);
    length_ += 2;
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
    for (const uint8_t b : data) {
      text.Byte(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    text.Byte(static_cast<uint8_t>(-sum));
    text.Char('\r');
    text.Char('\n');
    text.AppendTo(out_);
  }

 private:
  std::string& out_;
};

}  // namespace tarvek
