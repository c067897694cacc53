#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/operator.h"

namespace tarvek {

// The flash driver file that comes with the programmer units, "KorvatDRVs/FDrvXMC1X.ZDR" in the
// program's folder (little-endian, n = code length):
//    0   8  magic "KVFLSDRV"           (offsets 0..31 are stored plain)
//    8   2  two bytes the host does not use
//   10   2  Chk16 of the n code bytes
//   12   2  n
//   14   2  not used
//   16  16  key row of the scrambling
//   32  20  routine table: five (u16 offset, u16 length) into the decoded image
//   52  12  not used
//   64   n  driver code
//   64+n 40 further driver data
// Everything from offset 32 on is scrambled in 16-byte blocks; the file is exactly n + 104 bytes.

inline constexpr size_t kDriverImageSize = 16384;
// The descrambling works on whole 16-byte blocks starting 32 bytes in, so a longer file would be
// descrambled past the end of the image.
inline constexpr size_t kDriverMaxFileSize = kDriverImageSize - 32;
inline constexpr const char* kDriverFileName = "KorvatDRVs/FDrvXMC1X.ZDR";
// The decoded copy a successful load leaves in the working folder.
inline constexpr const char* kDriverCopyName = "TstD.x";

struct FlashDriver {
  // The decoded file from offset 0, 0xFF past its end.
  std::vector<uint8_t> DriverImage = std::vector<uint8_t>(kDriverImageSize, 0xFF);
  std::string DriverPath;
  uint16_t DriverSize = 0;
};

// The driver file for a chip: AppDir + kDriverFileName for a part number starting with "XMC1"
// (case-sensitive), else empty after telling the operator. `appDir` is the program's folder; a
// trailing "/" is used as it stands, never doubled.
std::string DriverFileFor(std::string_view chipName, std::string_view appDir, Operator& op);

// Loads, descrambles and checks the driver for `chipName`, reporting problems in message boxes,
// and on success writes the decoded copy to `copyFolder`/TstD.x (the working folder in the
// program). Returns true when the driver passed every check. A refused or failed load leaves the
// image as the failure left it (all 0xFF when nothing was read); DriverSize changes only when a
// file was read. A file that cannot be read or a copy that cannot be written raises FileError.
bool LoadFlashDriver(FlashDriver& driver, std::string_view chipName, std::string_view appDir,
                     const std::string& copyFolder, Operator& op);

// Copies the driver routine of the operation in `unitState` (blank check 16, read checksum 42,
// erase 21, program 25 and 26, write BMI 31) into `record` at `position` and returns its length;
// 0 and nothing copied for an operation without a routine, an empty routine, or a table entry that
// does not lie inside the image or would not fit the record with a check word behind it (as after
// a failed load, where every entry reads offset and length 0xFFFF).
uint16_t AppendDriverRoutine(const FlashDriver& driver, uint8_t unitState,
                             std::span<uint8_t> record, size_t position);

}  // namespace tarvek
