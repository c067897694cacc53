#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvek {

// The programmer firmware file "ZentroInfin.FWR" in the program's folder (little-endian):
//      0     7  magic "ZenFmWr", every non-zero byte XOR 0x29
//      7     8  version text, "V..." (anything else counts as no version)
//     15     2  mask word M
//     17     2  FwEnd XOR M
//     19     4  two words XOR M, not used by the host
//     23     2  payload length N XOR M
//     25  3290  key table
//   3315     P  scrambled payload, P = N rounded up to a multiple of 16
//   3315+P 876  trailer
//   4191+P   4  32-bit sum of every byte before it
// Payload group g (four bytes) is XORed with key bytes 4g, 4g + 1, 4g, 4g + 1, the group number
// wrapping after 1024 groups. Groups from 823 on reach past the 3290-byte table; those key
// positions count as 0, so a file decodes the same however the program got there.

inline constexpr const char* kFirmwareFileName = "ZentroInfin.FWR";
inline constexpr size_t kFwImageSize = 65536;
inline constexpr size_t kFwVersionSize = 8;
inline constexpr size_t kFwKeyTableOffset = 25;
inline constexpr size_t kFwKeyTableSize = 3290;
inline constexpr size_t kFwPayloadOffset = kFwKeyTableOffset + kFwKeyTableSize;
inline constexpr size_t kFwTrailerSize = 876;
// Each firmware block command carries 2048 bytes of the image.
inline constexpr size_t kFwBlockBytes = 2048;
inline constexpr int kFwMaxBlocks = static_cast<int>(kFwImageSize / kFwBlockBytes);

// The firmware the host carries for the units, as the last load left it.
struct FirmwareFile {
  // The unscrambled firmware from index 0, the rest of the file's bytes behind it, 0 past the file.
  std::vector<uint8_t> FwImage = std::vector<uint8_t>(kFwImageSize, 0);
  // The file's version text; all NUL unless the last load succeeded with a "V..." version.
  std::array<uint8_t, kFwVersionSize> FwVersion{};
  uint16_t FwEnd = 0;
  // The last load found the file, its magic, its sum and its block range in order.
  bool FirmwareFilePresent = false;
};

// The number of 2048-byte blocks a unit receives, (FwEnd - 4096) / 1024 + 1, as the units count.
int FirmwareBlockCount(uint16_t fwEnd);

// Checks and unscrambles a firmware file held in memory. FirmwareFilePresent ends up set only for
// a file of at most 64 KB with the right magic and sum, long enough for the payload its header
// announces, and whose block count (FirmwareBlockCount) is 1..32 so that every block lies inside
// FwImage. A file longer than FwImage is refused without touching FwImage.
void LoadFirmwareBytes(FirmwareFile& fw, std::span<const uint8_t> file);

// LoadFirmwareBytes on the file at `path`. A file longer than 64 KB is refused before it is read;
// a file that exists but cannot be read raises FileError.
void LoadFirmwareFile(FirmwareFile& fw, const std::string& path);

}  // namespace tarvek
