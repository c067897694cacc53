/*
 * Loads the flash driver file into a fixed-size image, undoes its scrambling and checks it. A
 * passing image is then written to a copy folder. Afterwards AppendDriverRoutine copies the
 * routine for a unit's operation state from that image into an outgoing record. The routine table
 * is only meaningful once LoadFlashDriver has returned true.
 */
#include "files/flash_driver.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/checksums.h"
#include "core/str_printf.h"
#include "files/file_io.h"

namespace tarvek {

namespace {

constexpr std::string_view kDriverMagic = "KVFLSDRV";
constexpr size_t kCheckWordOffset = 10;
constexpr size_t kCodeLengthOffset = 12;
constexpr size_t kKeyRowOffset = 16;
constexpr size_t kScrambledFrom = 32;
constexpr size_t kCodeOffset = 64;
constexpr size_t kFileOverhead = 104;  // everything in the file but the code
constexpr uint8_t kScrambleKey = 0x6B;

constexpr const char* kCheckErrorText = "Driver Data Check Error, File may be corrupted!";

uint16_t ImageU16(const std::vector<uint8_t>& image, size_t offset) {
  return static_cast<uint16_t>(image[offset] | (image[offset + 1] << 8));
}

// Offset of the routine table entry of an operation state, or 0 for an operation without one.
size_t RoutineEntryFor(uint8_t unitState) {
  switch (unitState) {
    case 16:
      return 32;  // blank check
    case 42:
      return 36;  // read checksum
    case 21:
      return 40;  // erase
    case 25:
    case 26:
      return 44;  // program main flash / data flash
    case 31:
      return 48;  // write BMI
    default:
      return 0;
  }
}

// Each 16-byte block from kScrambledFrom is XORed with kScrambleKey, the block number's low byte
// and the key row's matching byte. The key row lies before that offset, so applying this twice
// restores the data. A 100-byte file gives 7 blocks, bytes 32..143, which run past its end into
// the fill.
void Descramble(std::vector<uint8_t>& image, size_t fileSize) {
  const size_t blocks = (fileSize + 15) / 16;
  for (size_t b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < 16; ++i) {
      image[kScrambledFrom + 16 * b + i] ^=
          static_cast<uint8_t>(kScrambleKey ^ (b & 0xFFu) ^ image[kKeyRowOffset + i]);
    }
  }
}

bool PassesChecks(const std::vector<uint8_t>& image, size_t fileSize) {
  if (!std::equal(kDriverMagic.begin(), kDriverMagic.end(), image.begin())) return false;
  const size_t codeLength = ImageU16(image, kCodeLengthOffset);
  const uint16_t check = Chk16(image, static_cast<uint32_t>(kCodeOffset),
                               static_cast<uint32_t>(kCodeOffset + codeLength - 1));
  if (check != ImageU16(image, kCheckWordOffset)) return false;
  // The file must hold exactly the overhead plus the code: a code length of 1000 needs a 1104-byte
  // file.
  return fileSize == codeLength + kFileOverhead;
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

// Only chip names starting with the checked four-character prefix get a driver, and all of them
// share kDriverFileName in appDir.
std::string DriverFileFor(std::string_view chipName, std::string_view appDir, Operator& op) {
  if (chipName.substr(0, 4) != "XMC1") {
    op.ShowMessage("Error Chip or Driver not exists!");
    return {};
  }
  return JoinFolder(appDir, kDriverFileName);
}

bool LoadFlashDriver(FlashDriver& driver, std::string_view chipName, std::string_view appDir,
                     const std::string& copyFolder, Operator& op) {
  auto& image = driver.DriverImage;
  // Refilled on every load, so bytes past the file's end read as 0xFF for the descrambling and the
  // checks.
  image.assign(kDriverImageSize, 0xFF);

  driver.DriverPath = DriverFileFor(chipName, appDir, op);
  if (driver.DriverPath.empty()) {
    // DriverFileFor has already shown its own box, so an unsupported chip shows two.
    op.ShowMessage("为发现指定的驱动文件，请确认！");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::exists(driver.DriverPath, ec)) {
    op.ShowMessage(
        StrPrintf("File \"%s\" is not exists, please check it!", driver.DriverPath.c_str()));
    return false;
  }

  // Throws FileError instead of returning false when the file exists but cannot be read.
  const std::string content = ReadWholeFile(driver.DriverPath);
  if (content.size() > kDriverMaxFileSize) {
    // Descrambling such a file would run past the image: refuse it before anything is copied.
    op.Log(StrPrintf("Driver file \"%s\" has %zu bytes, more than the %zu a driver can have.",
                     driver.DriverPath.c_str(), content.size(), kDriverMaxFileSize));
    op.ShowMessage(kCheckErrorText);
    return false;
  }
  std::memcpy(image.data(), content.data(), content.size());
  driver.DriverSize = static_cast<uint16_t>(content.size());

  Descramble(image, content.size());
  if (!PassesChecks(image, content.size())) {
    op.ShowMessage(kCheckErrorText);
    return false;
  }
  // The copy holds the descrambled bytes, DriverSize of them, rather than the file as found.
  WriteWholeFile(JoinFolder(copyFolder, kDriverCopyName),
                 std::string_view(reinterpret_cast<const char*>(image.data()), driver.DriverSize));
  return true;
}

uint16_t AppendDriverRoutine(const FlashDriver& driver, uint8_t unitState,
                             std::span<uint8_t> record, size_t position) {
  const size_t entry = RoutineEntryFor(unitState);
  // Zero also covers an empty entry, one lying outside the image and one that does not fit the
  // record; callers cannot tell these cases apart.
  if (entry == 0) return 0;
  const auto& image = driver.DriverImage;
  const size_t offset = ImageU16(image, entry);
  const size_t length = ImageU16(image, entry + 2);
  if (length == 0) return 0;
  if (offset + length > image.size()) return 0;
  // Position is tested first so that record.size() - position cannot wrap. The routine also needs
  // room for two more bytes after it.
  if (position > record.size() || length + 2 > record.size() - position) return 0;
  std::memcpy(record.data() + position, image.data() + offset, length);
  return static_cast<uint16_t>(length);
}

}  // namespace tarvek
