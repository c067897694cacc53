/*
 * Checks a programmer firmware file held in memory and unscrambles its payload into FirmwareFile.
 * The whole file is first copied into FwImage, zero-filled to 64 KB. The header is then read from
 * that copy, and the payload length, the sum and the block range decide whether
 * FirmwareFilePresent is set. Unscramble then overwrites the front of FwImage with the decoded
 * payload.
 */
#include "link/firmware_file.h"

#include <algorithm>
#include <string_view>

#include "files/file_io.h"
#include "link/little_endian.h"

namespace tarvek {

namespace {

constexpr std::string_view kMagic = "ZenFmWr";
constexpr uint8_t kMagicMask = 0x29;
constexpr size_t kVersionOffset = 7;
constexpr size_t kMaskOffset = 15;
constexpr size_t kFwEndOffset = 17;
constexpr size_t kLengthOffset = 23;
constexpr size_t kSumSize = 4;
// The key position advances by four per group and wraps after 1024 groups.
constexpr size_t kKeyGroups = 1024;

bool MagicMatches(std::span<const uint8_t> image) {
  for (size_t i = 0; i < kMagic.size(); ++i) {
    const uint8_t b = image[i];
    // A zero byte decodes to 0, which matches no character of the magic, so a zero anywhere in the
    // first seven bytes fails the check.
    const uint8_t plain = b == 0 ? 0 : static_cast<uint8_t>(b ^ kMagicMask);
    if (plain != static_cast<uint8_t>(kMagic[i])) return false;
  }
  return true;
}

uint8_t KeyAt(std::span<const uint8_t> file, size_t position) {
  return position < kFwKeyTableSize ? file[kFwKeyTableOffset + position] : 0;
}

// Writes the P unscrambled bytes to the front of `image`; the caller has checked that the file
// holds them.
void Unscramble(std::span<const uint8_t> file, size_t paddedLength, std::span<uint8_t> image) {
  for (size_t i = 0; i < paddedLength; ++i) {
    const size_t group = (i / 4) % kKeyGroups;
    // The key index is 4 times the group number plus 0 for even i and 1 for odd i. At i = 5, for
    // example, it is group 1 and key position 5.
    const uint8_t key = KeyAt(file, 4 * group + i % 2);
    image[i] = static_cast<uint8_t>(file[kFwPayloadOffset + i] ^ key);
  }
}

}  // namespace

int FirmwareBlockCount(uint16_t fwEnd) {
  // For example, fwEnd 4096 gives 1 block and fwEnd 35840 gives 32. fwEnd 0 gives -3, which the
  // caller's range test refuses.
  return (static_cast<int>(fwEnd) - 4096) / 1024 + 1;
}

void LoadFirmwareBytes(FirmwareFile& fw, std::span<const uint8_t> file) {
  fw.FirmwareFilePresent = false;
  fw.FwVersion.fill(0);
  if (file.size() > fw.FwImage.size()) return;

  // The file is read into the image whole, as the units' tools expect to find it there.
  std::fill(fw.FwImage.begin(), fw.FwImage.end(), uint8_t{0});
  std::copy(file.begin(), file.end(), fw.FwImage.begin());
  // The header is read from the zero-filled copy, so a file shorter than the header fails the
  // magic test instead of reading past its end.
  const std::span<const uint8_t> header(fw.FwImage.data(), kFwPayloadOffset);
  if (!MagicMatches(header)) return;

  const uint16_t mask = GetU16(header, kMaskOffset);
  // FwEnd is stored before the sum is checked, so a refused file can still change it.
  fw.FwEnd = static_cast<uint16_t>(GetU16(header, kFwEndOffset) ^ mask);
  const size_t length = static_cast<uint16_t>(GetU16(header, kLengthOffset) ^ mask);
  // The length is rounded up to whole 16-byte groups, so length 1 gives 16 and length 0 gives 0.
  const size_t padded = (length + 15) / 16 * 16;
  const size_t sumAt = kFwPayloadOffset + padded + kFwTrailerSize;
  // Because file.size() is at most 64 KB here, this check also keeps the padded payload that
  // Unscramble writes inside FwImage.
  if (file.size() < sumAt + kSumSize) return;

  uint32_t sum = 0;
  for (size_t i = 0; i < sumAt; ++i) sum += file[i];
  const bool sumMatches = GetU32(file, sumAt) == sum;

  std::array<uint8_t, kFwVersionSize> version{};
  std::copy_n(file.begin() + kVersionOffset, kFwVersionSize, version.begin());
  if (version[0] != 'V') version.fill(0);

  // The unscrambling runs even when the sum did not match; only FirmwareFilePresent records the
  // outcome.
  Unscramble(file, padded, fw.FwImage);

  const int blocks = FirmwareBlockCount(fw.FwEnd);
  fw.FirmwareFilePresent = sumMatches && blocks >= 1 && blocks <= kFwMaxBlocks;
  if (fw.FirmwareFilePresent) fw.FwVersion = version;
}

void LoadFirmwareFile(FirmwareFile& fw, const std::string& path) {
  if (FileSize(path) > kFwImageSize) {
    fw.FirmwareFilePresent = false;
    fw.FwVersion.fill(0);
    return;
  }
  const std::string content = ReadWholeFile(path);
  LoadFirmwareBytes(fw,
                    std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

}  // namespace tarvek
