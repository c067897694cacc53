#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvek {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";


// One text record of an object file, built in place and appended to the output in one piece.
class RecordText {
 public:
  void Char(char c) { text_[length_++] = c; }
  void Byte(uint8_t value) {
    text_[length_++] = kUpperHexDigits[value >> 4];
    text_[length_++] = kUpperHexDigits[value & 0x0F];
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
