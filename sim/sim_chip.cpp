/*
 * Models a chip's memories as byte vectors that start at 0xFF. Programming ANDs bytes in, and
 * erasing restores 0xFF by page or for everything. The program and read methods take offsets into
 * one flash, while ErasePage and ReadAddress take bus addresses and map them through the geometry.
 * Protection flags, BMI, option block and chip information are plain state.
 */
#include "sim/sim_chip.h"

#include <algorithm>

namespace tarvek::sim {

namespace {

size_t ProgramInto(std::vector<uint8_t>& flash, uint32_t offset, std::span<const uint8_t> data) {
  // Example: 0xF0 programmed with 0x3C leaves 0x30. An offset at or past the end stores nothing
  // and returns 0.
  if (offset >= flash.size()) return 0;
  const size_t count = std::min(data.size(), flash.size() - offset);
  for (size_t i = 0; i < count; ++i) flash[offset + i] &= data[i];
  return count;
}

void ReadFrom(const std::vector<uint8_t>& flash, uint32_t offset, std::span<uint8_t> out) {
  // Pre-filling makes the part of `out` past the flash end read as erased.
  std::fill(out.begin(), out.end(), uint8_t{0xFF});
  if (offset >= flash.size()) return;
  const size_t count = std::min(out.size(), flash.size() - offset);
  std::copy_n(flash.begin() + offset, count, out.begin());
}

bool InRegion(uint32_t address, uint32_t start, uint32_t size) {
  // The test subtracts first because start + size would wrap past 2^32 for a region near the top.
  // A size of 0 matches nothing, which is how a chip without data flash is skipped.
  return size != 0 && address >= start && address - start < size;
}

}  // namespace

ChipGeometry ChipGeometry::WithFlashKb(uint32_t flashKb) {
  ChipGeometry geometry;
  // Only the main flash size changes. For example, 32 gives 32768 bytes; start, page size and the
  // absent data flash stay at their defaults.
  geometry.flashSize = flashKb * 1024;
  return geometry;
}

SimChip::SimChip(ChipGeometry geometry)
    : geometry_(geometry),
      mainFlash_(geometry.flashSize, 0xFF),
      dataFlash_(geometry.eepSize, 0xFF) {
  optionData_.fill(0xFF);
  // A recognisable, position-dependent pattern, so that a host that shows the chip information
  // at the wrong offsets is caught.
  for (size_t i = 0; i < chipInfo_.size(); ++i) {
    // Example: byte 1 is 0x18, and byte 256 is (0x711 ^ 1) cut to 0x10. The i >> 8 term keeps the
    // second 256 bytes from repeating the first.
    chipInfo_[i] = static_cast<uint8_t>((i * 7 + 0x11) ^ (i >> 8));
  }
}

void SimChip::EraseAll() {
  std::fill(mainFlash_.begin(), mainFlash_.end(), uint8_t{0xFF});
  std::fill(dataFlash_.begin(), dataFlash_.end(), uint8_t{0xFF});
  readProtected_ = false;
  writeProtected_ = false;
}

bool SimChip::ErasePage(uint32_t address) {
  // A page size of 0 counts as 1, so the modulo never divides by zero.
  const uint32_t page = std::max<uint32_t>(geometry_.pageSize, 1);
  auto erase = [page](std::vector<uint8_t>& flash, uint32_t offset) {
    // Rounds down to the page start and stops at the flash end for a short last page. Example:
    // page 256 and offset 0x234 clear 0x200 up to 0x300. Protections are left alone.
    const size_t first = offset - offset % page;
    const size_t last = std::min<size_t>(first + page, flash.size());
    std::fill(flash.begin() + static_cast<std::ptrdiff_t>(first),
              flash.begin() + static_cast<std::ptrdiff_t>(last), uint8_t{0xFF});
  };
  if (InRegion(address, geometry_.flashStart, geometry_.flashSize)) {
    erase(mainFlash_, address - geometry_.flashStart);
    return true;
  }
  if (InRegion(address, geometry_.eepStart, geometry_.eepSize)) {
    erase(dataFlash_, address - geometry_.eepStart);
    return true;
  }
  return false;
}

bool SimChip::IsBlank() const {
  // all_of holds on an empty data flash, so a chip without one is blank when its main flash is.
  auto erased = [](uint8_t b) { return b == 0xFF; };
  return std::all_of(mainFlash_.begin(), mainFlash_.end(), erased) &&
         std::all_of(dataFlash_.begin(), dataFlash_.end(), erased);
}

size_t SimChip::ProgramMain(uint32_t offset, std::span<const uint8_t> data) {
  return ProgramInto(mainFlash_, offset, data);
}

size_t SimChip::ProgramData(uint32_t offset, std::span<const uint8_t> data) {
  return ProgramInto(dataFlash_, offset, data);
}

void SimChip::ReadMain(uint32_t offset, std::span<uint8_t> out) const {
  ReadFrom(mainFlash_, offset, out);
}

void SimChip::ReadData(uint32_t offset, std::span<uint8_t> out) const {
  ReadFrom(dataFlash_, offset, out);
}

void SimChip::ReadAddress(uint32_t address, std::span<uint8_t> out) const {
  // Each byte is mapped on its own, so one read may run from main flash into data flash or into
  // unmapped space.
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t at = address + static_cast<uint32_t>(i);
    if (InRegion(at, geometry_.flashStart, geometry_.flashSize)) {
      out[i] = mainFlash_[at - geometry_.flashStart];
    } else if (InRegion(at, geometry_.eepStart, geometry_.eepSize)) {
      out[i] = dataFlash_[at - geometry_.eepStart];
    } else {
      out[i] = 0x00;
    }
  }
}

void SimChip::PreloadMain(uint32_t offset, std::span<const uint8_t> data) {
  if (offset >= mainFlash_.size()) return;
  const size_t count = std::min(data.size(), mainFlash_.size() - offset);
  // Copies rather than ANDs, so it can set bits that programming could not.
  std::copy_n(data.begin(), count, mainFlash_.begin() + offset);
}

void SimChip::WriteOptionData(std::span<const uint8_t> data) {
  // The reset keeps a shorter block from leaving bytes of the previous one. With fewer than two
  // bytes the BMI stays unchanged; for example, C3 F8 gives 0xF8C3.
  optionData_.fill(0xFF);
  std::copy_n(data.begin(), std::min(data.size(), optionData_.size()), optionData_.begin());
  if (data.size() >= 2) bmi_ = static_cast<uint16_t>(data[0] | (data[1] << 8));
}

void SimChip::SetChipInfo(std::span<const uint8_t> info) {
  // Zero-filled first, so even a short block replaces the constructor's pattern.
  chipInfo_.fill(0x00);
  std::copy_n(info.begin(), std::min(info.size(), chipInfo_.size()), chipInfo_.begin());
}

}  // namespace tarvek::sim
