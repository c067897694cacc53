/*
 * Reads the settings block into named fields from fixed little-endian wire offsets.
 */
#include "sim/job_settings_fields.h"

#include <algorithm>

#include "link/little_endian.h"

namespace tarvek::sim {

std::optional<JobSettingsFields> ParseJobSettings(std::span<const uint8_t> block) {
  // The 64-byte read-address prefix is the shortest input accepted; anything shorter returns
  // nothing.
  if (block.size() < JobSettingsFields::kReadAddressSize) return std::nullopt;
  JobSettingsFields f;
  f.chipTypeCode = block[1];
  f.devAddr = block[2];
  f.chipFamilyCode = block[3];
  f.chipSeriesCode = block[4];
  f.chipIndex = block[5];
  f.autoDetect = block[7];
  f.jobRandom = GetU16(block, 10);
  f.prgDataSize = GetU32(block, 16);
  f.eepSize = GetU32(block, 20);
  f.flashStartAddr = GetU32(block, 24);
  f.eepStartAddr = GetU32(block, 28);
  std::copy_n(block.begin() + 32, f.chipCfg.size(), f.chipCfg.begin());
  f.powerDownDelay = block[41];
  f.chipInDelay = block[42];
  f.chipOutDelay = block[43];
  f.flashPageSize = GetU16(block, 44);
  f.flashChk16 = GetU16(block, 48);
  f.flashSum16 = GetU16(block, 50);
  f.eepChk16 = GetU16(block, 52);
  f.eepSum16 = GetU16(block, 54);
  f.optChk16 = GetU16(block, 56);
  f.optSum16 = GetU16(block, 58);
  // Offsets 48..53 are read twice, so every parse fills both the check words and readAddr/readLen
  // from the same bytes, whatever the command.
  f.readAddr = GetU32(block, 48);
  f.readLen = GetU16(block, 52);
  // Only a full 80-byte block fills bmiLow, bmiHigh and runTime.
  if (block.size() >= JobSettingsFields::kSize) {
    f.bmiLow = block[64];
    f.bmiHigh = block[65];
    f.runTime = GetU16(block, 68);
  }
  return f;
}

}  // namespace tarvek::sim
