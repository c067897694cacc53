#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvek::sim {

// The fields of the 80-byte job settings block that a unit acts on, read from its wire offsets.
struct JobSettingsFields {
  static constexpr size_t kSize = 80;
  static constexpr size_t kReadAddressSize = 64;  // the read-address command sends only this much

  uint8_t chipTypeCode = 0;
  uint8_t devAddr = 0;
  uint8_t chipFamilyCode = 0;
  uint8_t chipSeriesCode = 0;
  uint8_t chipIndex = 0;
  uint8_t autoDetect = 0;  // 15: the unit starts off-line programming when it detects a chip
  uint16_t jobRandom = 0;
  uint32_t prgDataSize = 0;
  uint32_t eepSize = 0;
  uint32_t flashStartAddr = 0;
  uint32_t eepStartAddr = 0;
  std::array<uint8_t, 9> chipCfg{};
  uint8_t powerDownDelay = 0;
  uint8_t chipInDelay = 0;
  uint8_t chipOutDelay = 0;
  uint16_t flashPageSize = 0;
  uint16_t flashChk16 = 0;
  uint16_t flashSum16 = 0;
  uint16_t eepChk16 = 0;
  uint16_t eepSum16 = 0;
  uint16_t optChk16 = 0;
  uint16_t optSum16 = 0;
  uint8_t bmiLow = 0;
  uint8_t bmiHigh = 0;
  uint16_t runTime = 0;
  // Only in the read-address command, where they overwrite the check words at 48..53.
  uint32_t readAddr = 0;
  uint16_t readLen = 0;

  // Chip configuration byte 3 says which optional steps the off-line job runs.
  bool ProgramEep() const { return (chipCfg[3] & 0x08) != 0; }
  bool ProgramBmi() const { return (chipCfg[3] & 0x40) != 0; }
  bool AutoDetectOn() const { return autoDetect == 15; }
};

// Reads a full block, or the 64-byte prefix of the read-address command (the fields past
// offset 63 then stay 0); nothing when fewer bytes are given.
std::optional<JobSettingsFields> ParseJobSettings(std::span<const uint8_t> block);

}  // namespace tarvek::sim
