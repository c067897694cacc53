#pragma once

#include <cstdint>

// The steps a unit's UnitState names while the reply to its command is awaited (kUnitIdle, 240,
// when none). The flash driver's routine table is keyed by the same numbers.
namespace tarvek::unit_state {

inline constexpr uint8_t kJobHeader = 3;
inline constexpr uint8_t kFlashDownload = 5;
inline constexpr uint8_t kEepDownload = 6;
inline constexpr uint8_t kDriverDownload = 15;
inline constexpr uint8_t kBlankCheck = 16;  // also the first step of auto program
inline constexpr uint8_t kErase = 21;
inline constexpr uint8_t kProgFlash = 25;
inline constexpr uint8_t kProgEep = 26;
inline constexpr uint8_t kWriteBmi = 31;
inline constexpr uint8_t kVerifyFlash = 32;
inline constexpr uint8_t kVerifyEep = 35;
inline constexpr uint8_t kReadFlash = 37;
inline constexpr uint8_t kReadEep = 38;
inline constexpr uint8_t kReadChecksum = 42;
inline constexpr uint8_t kReadBmi = 44;
// The verify by the chip's own checksums, which the station offers in place of the read-back of
// every block: the read-checksums command (with the routine of kReadChecksum), compared with the
// image instead of logged.
inline constexpr uint8_t kVerifyChecksum = 43;
inline constexpr uint8_t kReadChipInfo = 53;  // unit 0 only
inline constexpr uint8_t kReadAddress = 58;   // unit 0 only
inline constexpr uint8_t kFirmwareUpgrade = 160;

// The state whose flash-driver routine a step's command carries.
constexpr uint8_t RoutineState(uint8_t state) {
  return state == kVerifyChecksum ? kReadChecksum : state;
}

}  // namespace tarvek::unit_state
