#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvek {

// Appends bytes as upper-case hexadecimal pairs.
inline void AppendHexByte(std::string& out, uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[value >> 4];
  out += kDigits[value & 0x0F];
}

// Builds Intel HEX records (":" count address type data checksum, CR LF) into a string.
class HexRecordWriter {
 public:
  explicit HexRecordWriter(std::string& out) : out_(out) {}
  void Record(uint8_t type, uint16_t address, std::span<const uint8_t> data) {
    const auto count = static_cast<uint8_t>(data.size());
    auto sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
    out_ += ':';
    AppendHexByte(out_, count);
    AppendHexByte(out_, static_cast<uint8_t>(address >> 8));
    AppendHexByte(out_, static_cast<uint8_t>(address & 0xFF));
    AppendHexByte(out_, type);
    for (const uint8_t b : data) {
      AppendHexByte(out_, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    AppendHexByte(out_, static_cast<uint8_t>(-sum));
    out_ += "\r\n";
  }

 private:
  std::string& out_;
};

}  // namespace tarvek
