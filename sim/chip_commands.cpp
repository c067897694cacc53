/*
 * Answers a simulated unit's chip commands. RunChipCommand rejects unknown operation codes, parses
 * the job settings that open every payload (a shorter record for read-address), reports an absent
 * chip, and then dispatches on the command code to RunOperation, ProgramBlock or ReadBlock. Each
 * handler checks the chip's read or write protection and the region bounds itself. Each answers
 * with either a result code through ResultReply or data through DataReply, built from the received
 * packet.
 */
#include "sim/chip_commands.h"

#include <algorithm>
#include <array>

#include "core/checksums.h"
#include "link/frame.h"
#include "link/little_endian.h"
#include "sim/job_settings_fields.h"
#include "sim/unit_codes.h"

namespace tarvek::sim {

namespace {

constexpr size_t kSettings = JobSettingsFields::kSize;
constexpr size_t kOptionBlock = SimChip::kOptionDataSize;
// A read-address reply never exceeds one data block.
constexpr size_t kMaxReadWindow = kDataBlockSize;

// The largest data flash the job settings can ask the unit to sum (the host's data-flash image).
constexpr uint32_t kMaxEepSum = 0x10000;

std::vector<uint8_t> ReadChecksums(const ReceivedPacket& c, const SimChip& chip,
                                   const JobSettingsFields& settings) {
  // The sums cover the settings' program size, clipped to the chip's flash. A size of 0 gives zero
  // sums without calling the sum functions, since size - 1 would wrap to 0xFFFFFFFF.
  const uint32_t size = std::min<uint32_t>(settings.prgDataSize, chip.Geometry().flashSize);
  const auto flash = chip.MainFlash();
  const uint16_t chk = size == 0 ? 0 : Chk16(flash, 0, size - 1);
  const uint32_t acc = size == 0 ? 0 : Acc32(flash, 0, size - 1);
  // Layout: the 16-bit check word, then the low 16 bits of the 32-bit sum.
  std::vector<uint8_t> payload(4);
  PutU16(payload, 0, chk);
  PutU16(payload, 2, static_cast<uint16_t>(acc));
  if (settings.eepSize > 0) {
    // Data flash sums are appended only when eepSize > 0, making the payload 8 bytes. The size is
    // capped at kMaxEepSum, so eepSize 0x20000 sums only the first 0x10000 bytes; data is never
    // empty here, so last cannot wrap.
    std::vector<uint8_t> data(std::min(settings.eepSize, kMaxEepSum));
    chip.ReadData(0, data);
    const auto last = static_cast<uint32_t>(data.size() - 1);
    payload.resize(8);
    PutU16(payload, 4, Chk16(data, 0, last));
    PutU16(payload, 6, static_cast<uint16_t>(Acc32(data, 0, last)));
  }
  return DataReply(c, payload);
}

std::vector<uint8_t> ReadBmi(const ReceivedPacket& c, const SimChip& chip) {
  const uint8_t low = static_cast<uint8_t>(chip.Bmi());
  const uint8_t high = static_cast<uint8_t>(chip.Bmi() >> 8);
  // Each BMI byte is followed by its inverse: 0x1234 goes out as 34 12 CB ED.
  const std::array<uint8_t, 4> payload{low, high, static_cast<uint8_t>(~low),
                                       static_cast<uint8_t>(~high)};
  return DataReply(c, payload);
}

std::vector<uint8_t> ReadAddressWindow(const ReceivedPacket& c, const SimChip& chip,
                                       const JobSettingsFields& settings) {
  // The host lists 16 lines for a length below 16, otherwise length / 16 lines of 16 bytes; the
  // reply carries exactly what it lists, within one data block.
  const size_t lines = settings.readLen < 16 ? 16 : settings.readLen / 16;
  // readLen 8 gives 16 lines, or 256 bytes; readLen 100 gives 6 lines, or 96 bytes; either is
  // capped at one data block.
  std::vector<uint8_t> window(std::min(lines * 16, kMaxReadWindow));
  chip.ReadAddress(settings.readAddr, window);
  return DataReply(c, window);
}

std::vector<uint8_t> RunOperation(const ReceivedPacket& c, SimChip& chip,
                                  const JobSettingsFields& settings) {
  switch (c.param) {
    // Erase runs regardless of protection.
    case kOpErase:
      chip.EraseAll();
      return ResultReply(c, result::kOk);
    case kOpBlankCheck:
      // Read protection is reported before write protection when both hold.
      if (chip.ReadProtected()) return ResultReply(c, result::kReadProtected);
      if (chip.WriteProtected()) return ResultReply(c, result::kWriteProtected);
      return ResultReply(c, chip.IsBlank() ? result::kOk : result::kNotBlank);
    case kOpReadChecksum:
      if (chip.ReadProtected()) return ResultReply(c, result::kReadProtected);
      return ReadChecksums(c, chip, settings);
    case kOpReadBmi:
      return ReadBmi(c, chip);
    case kOpWriteBmi:
      // The option data follows the settings in the payload. A short payload is a packet error,
      // reported before any protection check.
      if (c.payload.size() < kSettings + kOptionBlock) return ResultReply(c, result::kPacketError);
      if (chip.WriteProtected()) return ResultReply(c, result::kWriteProtected);
      chip.WriteOptionData(c.payload.subspan(kSettings, kOptionBlock));
      return ResultReply(c, result::kOk);
    case kOpReadChipInfo:
      return DataReply(c, chip.ChipInfo());
    case kOpReadAddress:
      if (chip.ReadProtected()) return ResultReply(c, result::kReadProtected);
      return ReadAddressWindow(c, chip, settings);
    default:
      // Unknown operations are answered by RunChipCommand before it reaches here.
      return ResultReply(c, result::kUnknownCommand);  // filtered out before
  }
}

std::vector<uint8_t> ProgramBlock(const ReceivedPacket& c, SimChip& chip, bool eep) {
  // The payload must carry the settings and one full data block.
  if (c.payload.size() < kSettings + kDataBlockSize) return ResultReply(c, result::kPacketError);
  if (chip.WriteProtected()) return ResultReply(c, result::kWriteProtected);
  // param counts 1024-byte steps, so param 3 starts at 3072. A start at or past the region's size
  // is a flash error.
  const uint32_t offset = uint32_t{c.param} * 1024;
  const uint32_t regionSize = eep ? chip.Geometry().eepSize : chip.Geometry().flashSize;
  if (offset >= regionSize) return ResultReply(c, result::kFlashError);
  const auto data = c.payload.subspan(kSettings, kDataBlockSize);
  if (eep) {
    chip.ProgramData(offset, data);
  } else {
    chip.ProgramMain(offset, data);
  }
  return ResultReply(c, result::kOk);
}

std::vector<uint8_t> ReadBlock(const ReceivedPacket& c, const SimChip& chip, bool eep) {
  // Reads check only read protection; write protection does not stop them.
  if (chip.ReadProtected()) return ResultReply(c, result::kReadProtected);
  const uint32_t offset = uint32_t{c.param} * 1024;
  const uint32_t regionSize = eep ? chip.Geometry().eepSize : chip.Geometry().flashSize;
  if (offset >= regionSize) return ResultReply(c, result::kFlashError);
  std::vector<uint8_t> block(kDataBlockSize);
  if (eep) {
    chip.ReadData(offset, block);
  } else {
    chip.ReadMain(offset, block);
  }
  return DataReply(c, block);
}

bool KnownOperation(uint16_t code) {
  switch (code) {
    case kOpErase:
    case kOpBlankCheck:
    case kOpReadChecksum:
    case kOpReadBmi:
    case kOpWriteBmi:
    case kOpReadChipInfo:
    case kOpReadAddress:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The same five codes that RunChipCommand's switch handles.
bool IsChipCommand(uint8_t code) {
  return code == kCmdOperation || code == kCmdProgFlash || code == kCmdProgEep ||
         code == kCmdReadFlash || code == kCmdReadEep;
}

std::vector<uint8_t> RunChipCommand(const ReceivedPacket& c, SimChip* chip) {
  // An unknown operation is answered before the payload length is checked.
  if (c.code == kCmdOperation && !KnownOperation(c.param)) {
    return ResultReply(c, result::kUnknownCommand);
  }
  const bool readAddress = c.code == kCmdOperation && c.param == kOpReadAddress;
  // Read-address carries a shorter settings record than the other commands.
  const size_t settingsSize = readAddress ? JobSettingsFields::kReadAddressSize : kSettings;
  if (c.payload.size() < settingsSize) return ResultReply(c, result::kPacketError);
  const auto settings = ParseJobSettings(c.payload.first(settingsSize));
  // The chip's absence is checked after the payload, so a short packet reports a packet error even
  // without a chip.
  if (chip == nullptr) return ResultReply(c, result::kChipAbsent);

  switch (c.code) {
    case kCmdOperation:
      return RunOperation(c, *chip, *settings);
    case kCmdProgFlash:
      return ProgramBlock(c, *chip, false);
    case kCmdProgEep:
      return ProgramBlock(c, *chip, true);
    case kCmdReadFlash:
      return ReadBlock(c, *chip, false);
    case kCmdReadEep:
      return ReadBlock(c, *chip, true);
    default:
      // Any code outside the five chip commands.
      return ResultReply(c, result::kUnknownCommand);
  }
}

}  // namespace tarvek::sim
