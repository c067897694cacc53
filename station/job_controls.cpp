/*
 * Turns the job dialog's controls into what is sent to a unit. BuildJobSettings refreshes the
 * option data's check words, sets its own bits of ChipCfg and fills JobSettings.
 * DataFlashToProgram tells whether the EEP image holds anything besides 0x00 and 0xFF.
 */
#include "station/job_controls.h"

#include <algorithm>
#include <span>

#include "core/checksums.h"
#include "core/typed_number.h"

namespace tarvek {

namespace {

// The option data's check words cover its first 128 bytes.
constexpr uint32_t kOptionCheckedLast = 127;

uint8_t Bit(bool on, uint8_t mask) {
  return on ? mask : uint8_t{0};
}

uint8_t Keep(uint8_t value, uint8_t ownedBits) {
  return static_cast<uint8_t>(value & ~ownedBits);
}

}  // namespace

void BuildJobSettings(const JobControls& c, ChipDescriptor& chip, MemoryImages& images,
                      JobSettings& job) {
  // The check words cover bytes 0 to 127 inclusive, and OptSum16 keeps the low 16 bits of the
  // 32-bit sum.
  images.OptChk16 = Chk16(images.ChipOptionData, 0, kOptionCheckedLast);
  images.OptSum16 =
      static_cast<uint16_t>(Acc32(images.ChipOptionData, 0, kOptionCheckedLast) & 0xFFFF);

  auto& cfg = chip.ChipCfg;
  // Keep clears just the bits this function sets, so the other bits of cfg[0], cfg[1], cfg[2] and
  // cfg[4] survive, while cfg[3] is rewritten whole.
  cfg[0] =
      static_cast<uint8_t>(Keep(cfg[0], 0x50) | Bit(c.slowSwclk, 0x10) | Bit(c.runAndShut, 0x40));
  cfg[1] =
      static_cast<uint8_t>(Keep(cfg[1], 0x9B) | (c.voltageItem & 0x03) |
                           Bit(c.errorIfNotBlank, 0x08) | Bit(images.BlankIsZero, 0x10) | 0x80);
  cfg[2] = static_cast<uint8_t>(Keep(cfg[2], 0x87) | (c.resetItem & 0x03) |
                                Bit(c.startChipAfter, 0x04) | Bit(!c.powerOffAfter, 0x80));
  // programEep sets two bits at once, 0x08 and 0x20.
  cfg[3] = static_cast<uint8_t>(0x17 | Bit(c.programBmi, 0x40) | Bit(c.programEep, 0x28));
  cfg[4] = static_cast<uint8_t>(Keep(cfg[4], 0x02) | Bit(c.eraseEep, 0x02));
  // Milliseconds in 10 ms steps, truncated: 255 ms gives 25. From 2560 ms the quotient no longer
  // fits the byte and only its low 8 bits remain.
  cfg[8] = static_cast<uint8_t>(c.powerUpMs / 10);

  job.ProgramBmi = c.programBmi ? 1 : 0;
  job.ProgramEep = c.programEep ? 1 : 0;
  job.AutoDetect = c.autoDetect ? 15 : 0;
  // The chip delays use 30 ms steps, so 100 ms gives 3.
  job.ChipInDelay = static_cast<uint8_t>(c.chipInMs / 30);
  job.ChipOutDelay = static_cast<uint8_t>(c.chipOutMs / 30);
  job.PowerDownDelay = static_cast<uint8_t>(c.powerDownMs / 10);
  job.RunTime = static_cast<uint16_t>(c.runTimeMs / 10);
  job.SnFlags = static_cast<uint8_t>(Bit(c.countLimit, 0x40) | Bit(c.serialNumbers, 0x01) |
                                     Bit(c.bigEndianSerial, 0x04));
  job.MaxProgCount = c.maxProgCount;
  job.SnSize = 4;
  // Wider values keep their low bits, as the settings' widths do.
  job.SnStep = static_cast<uint16_t>(TypedIntegerOrThrow(c.snStepText));
  job.SnValue = static_cast<uint32_t>(TypedInteger64OrThrow(c.snValueText));
  job.SnAddr = static_cast<uint32_t>(TypedInteger64OrThrow(c.snAddrText));
  job.DevAddr = static_cast<uint8_t>(TypedIntegerOrThrow(c.devAddrText));
}

bool DataFlashToProgram(const ChipDescriptor& chip, const MemoryImages& images) {
  constexpr size_t kBytesPerRow = 16;
  const std::span<const uint8_t> image(images.EepImage);
  // Only whole 16-byte rows within EepSize count, clipped to the image, so EepSize 40 checks the
  // first 32 bytes.
  const size_t rows = chip.EepSize / kBytesPerRow;
  const auto shown = image.first(std::min(image.size(), rows * kBytesPerRow));
  // Bytes of 0x00 or 0xFF count as empty, so an image of only those, or no rows at all, gives
  // false.
  return std::any_of(shown.begin(), shown.end(), [](uint8_t b) { return b != 0x00 && b != 0xFF; });
}

}  // namespace tarvek
