#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/content_digest.h"

namespace tarvek::sim {

// Where a simulated XMC1000 keeps its memories. The data flash (EEP) is optional: the catalogue
// chips have none, but the protocol can carry one and tests may give the chip one.
struct ChipGeometry {
  uint32_t flashStart = 0x10001000;
  uint32_t flashSize = 64 * 1024;
  uint32_t pageSize = 256;
  uint32_t eepStart = 0xFFFFFFFF;
  uint32_t eepSize = 0;

  // A catalogue chip with `flashKb` KB of main flash and no data flash.
  static ChipGeometry WithFlashKb(uint32_t flashKb);
};

// A 64-bit FNV-1a digest of `bytes`: what the simulator prints of a chip's memory, so that a test
// can tell whether the chip holds exactly the bytes it expects.
inline uint64_t ContentDigest(std::span<const uint8_t> bytes) {
  return DigestOf(bytes);
}

// One simulated chip in a programmer's socket. Its memories behave like NOR flash: erasing sets
// whole pages to 0xFF and programming can only clear bits, so programming over data that was not
// erased leaves the AND of old and new, which a later verify must catch.
class SimChip {
 public:
  static constexpr size_t kChipInfoSize = 512;
  static constexpr size_t kOptionDataSize = 1024;
  static constexpr uint16_t kFactoryBmi = 0xF8C3;

  explicit SimChip(ChipGeometry geometry = {});

  const ChipGeometry& Geometry() const { return geometry_; }
  std::span<const uint8_t> MainFlash() const { return mainFlash_; }
  std::span<const uint8_t> DataFlash() const { return dataFlash_; }

  // Erases every page of both flashes and lifts both protections, as a mass erase does.
  void EraseAll();
  // Erases the page that holds `address` (main or data flash); false outside both.
  bool ErasePage(uint32_t address);
  bool IsBlank() const;

  // Programs at a byte offset into the main or the data flash; bytes past the end are dropped.
  // Returns the number of bytes that landed in the flash.
  size_t ProgramMain(uint32_t offset, std::span<const uint8_t> data);
  size_t ProgramData(uint32_t offset, std::span<const uint8_t> data);

  // Reads at a byte offset; bytes past the end read as 0xFF (erased).
  void ReadMain(uint32_t offset, std::span<uint8_t> out) const;
  void ReadData(uint32_t offset, std::span<uint8_t> out) const;
  // Reads by bus address: main and data flash as stored, anything else unmapped reads as 0x00.
  void ReadAddress(uint32_t address, std::span<uint8_t> out) const;

  // Puts bytes straight into the main flash (factory content of a used chip), bypassing the
  // flash rules; bytes past the end are dropped.
  void PreloadMain(uint32_t offset, std::span<const uint8_t> data);

  bool ReadProtected() const { return readProtected_; }
  bool WriteProtected() const { return writeProtected_; }
  void SetReadProtected(bool on) { readProtected_ = on; }
  void SetWriteProtected(bool on) { writeProtected_ = on; }

  uint16_t Bmi() const { return bmi_; }
  void SetBmi(uint16_t bmi) { bmi_ = bmi; }
  // The option block of the last BMI write (0xFF before any).
  std::span<const uint8_t> OptionData() const { return optionData_; }
  // Stores an option block and takes the BMI from its first two bytes, low byte first.
  void WriteOptionData(std::span<const uint8_t> data);

  std::span<const uint8_t> ChipInfo() const { return chipInfo_; }
  void SetChipInfo(std::span<const uint8_t> info);

 private:
  ChipGeometry geometry_;
  std::vector<uint8_t> mainFlash_;
  std::vector<uint8_t> dataFlash_;
  bool readProtected_ = false;
  bool writeProtected_ = false;
  uint16_t bmi_ = kFactoryBmi;
  std::array<uint8_t, kOptionDataSize> optionData_;
  std::array<uint8_t, kChipInfoSize> chipInfo_;
};

}  // namespace tarvek::sim
