#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

// Result codes from a unit's short reply, or raised by the host itself.
inline constexpr uint8_t kResultOk = 0x00;
inline constexpr uint8_t kResultDone = 0x06;  // success of firmware blocks and status reports
inline constexpr uint8_t kResultNotBlank = 0x15;
inline constexpr uint8_t kResultWriteProtected = 0x10;
inline constexpr uint8_t kResultReadProtected = 0x13;
inline constexpr uint8_t kResultProtected = 0x5A;
inline constexpr uint8_t kResultVerifyError = 0x31;  // also the host's own verify compare

// 0 and 6 are the two success codes; 0x86 is not one of them.
inline bool IsSuccessCode(uint8_t code) {
  return code == kResultOk || code == kResultDone;
}

// The text the log shows for a result code. Six codes with bit 7 set have texts of their own and
// are looked up as they stand; every other code is looked up with bit 7 cleared (0x84 reads like
// 4), and a code without an entry gets "操作失败！错误代码: 0<decimal>/0x<hex>" with the whole
// 8-bit code in both places.
std::string ResultText(uint8_t code);

}  // namespace tarvek
