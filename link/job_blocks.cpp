#include "link/job_blocks.h"

#include <algorithm>

#include "core/checksums.h"
#include "link/little_endian.h"

namespace tarvek {

// Job settings block (little-endian):
//    0 u8  0                 32 9B  ChipCfg 0..8 (8 = PowerUpDelay)
//    1 u8  ChipTypeCode      41 u8  PowerDownDelay
//    2 u8  DevAddr           42 u8  ChipInDelay
//    3 u8  ChipFamilyCode    43 u8  ChipOutDelay
//    4 u8  ChipSeriesCode    44 u16 FlashPageSize
//    5 u8  ChipIndex         46 u16 CfgWord46
//    6 u8  random 0..254     48 u16 FlashChk16   50 u16 FlashSum16
//    7 u8  AutoDetect        52 u16 EepChk16     54 u16 EepSum16
//    8 u8  CfgByte8          56 u16 OptChk16     58 u16 OptSum16
//    9 u8  CfgByte9          60 4B  0
//   10 u16 JobRandom         64 u8  BmiLow       65 u8  BmiHigh
//   12 4B  0                 66 u16 CfgWord66    68 u16 RunTime
//   16 u32 PrgDataSize       70 10B 0
//   20 u32 EepSize
//   24 u32 FlashStartAddr
//   28 u32 EepStartAddr
void PutJobSettings(const LinkContext& ctx, std::span<uint8_t> record, size_t position,
                    uint16_t jobRandom, const UnitFlashPatch* patch) {
  const auto& chip = ctx.chip;
  const auto& images = ctx.images;
  const auto& job = ctx.job;
  const auto b = record.subspan(position, kJobSettingsSize);
  std::fill(b.begin(), b.end(), uint8_t{0});
  b[1] = chip.ChipTypeCode;
  b[2] = job.DevAddr;
  b[3] = chip.ChipFamilyCode;
  b[4] = chip.ChipSeriesCode;
  b[5] = chip.ChipIndex;
  b[6] = static_cast<uint8_t>(ctx.random.Random(255));
  b[7] = job.AutoDetect;
  b[8] = job.CfgByte8;
  b[9] = job.CfgByte9;
  PutU16(b, 10, jobRandom);
  PutU32(b, 16, images.PrgDataSize);
  PutU32(b, 20, chip.EepSize);
  PutU32(b, 24, chip.FlashStartAddr);
  PutU32(b, 28, chip.EepStartAddr);
  std::copy(chip.ChipCfg.begin(), chip.ChipCfg.end(), b.begin() + 32);
  b[41] = job.PowerDownDelay;
  b[42] = job.ChipInDelay;
  b[43] = job.ChipOutDelay;
  PutU16(b, 44, chip.FlashPageSize);
  PutU16(b, 46, job.CfgWord46);
  const bool own = patch != nullptr && patch->active;
  PutU16(b, 48, own ? patch->flashChk16 : images.FlashChk16);
  PutU16(b, 50, own ? patch->flashSum16 : images.FlashSum16);
  PutU16(b, 52, images.EepChk16);
  PutU16(b, 54, images.EepSum16);
  PutU16(b, 56, images.OptChk16);
  PutU16(b, 58, images.OptSum16);
  b[64] = chip.BmiLow;
  b[65] = chip.BmiHigh;
  PutU16(b, 66, job.CfgWord66);
  PutU16(b, 68, job.RunTime);
}

namespace {

// A text field: its first `width` bytes, zero-padded; "?" for an empty text.
void PutTextField(std::span<uint8_t> field, const std::string& text) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  const std::string& shown = text.empty() ? std::string("?") : text;
  const size_t n = std::min(shown.size(), field.size());
  std::copy_n(shown.begin(), n, field.begin());
}

}  // namespace

// Job header (little-endian):
//     0 4B  "ZWLP"                 102 u32 FileAcc32
//     4 80B job settings           106 6B  0
//    84 u8  SnFlags                112 128B ChipOptionData 0..127
//    85 u8  SnSize                 240 16B ChipName, zero-padded, "?" when empty
//    86 u32 MaxProgCount           256 48B ObjFileName, zero-padded, "?" when empty
//    90 u16 SnStep x UnitCount     304 204B ChipOptionData 128..331
//    92 u32 SnAddr                 508 u16 Chk16 of bytes 0..507
//    96 u32 SnValue + port x SnStep 510 u16 byte sum of 0..509
//   100 u16 FlashSum16
std::array<uint8_t, kJobHeaderSize> BuildJobHeader(const LinkContext& ctx, int port) {
  const auto& job = ctx.job;
  const auto& images = ctx.images;
  std::array<uint8_t, kJobHeaderSize> h{};
  const std::span<uint8_t> b(h);
  std::copy(kJobHeaderMagic.begin(), kJobHeaderMagic.end(), h.begin());
  PutJobSettings(ctx, b, 4, static_cast<uint16_t>(ctx.random.Random(65535)));
  h[84] = job.SnFlags;
  h[85] = job.SnSize;
  PutU32(b, 86, job.MaxProgCount);
  PutU16(b, 90, static_cast<uint16_t>(job.SnStep * ctx.link.UnitCount));
  PutU32(b, 92, job.SnAddr);
  PutU32(b, 96, job.SnValue + static_cast<uint32_t>(port) * job.SnStep);
  PutU16(b, 100, images.FlashSum16);
  PutU32(b, 102, images.FileAcc32);
  const auto& option = images.ChipOptionData;
  std::copy_n(option.begin(), 128, h.begin() + 112);
  PutTextField(b.subspan(240, 16), ctx.chip.ChipName);
  PutTextField(b.subspan(256, 48), images.ObjFileName);
  std::copy_n(option.begin() + 128, 204, h.begin() + 304);

  PutU16(b, 508, Chk16(h, 0, 507));
  uint16_t sum = 0;
  for (size_t i = 0; i < 510; ++i) sum = static_cast<uint16_t>(sum + h[i]);
  PutU16(b, 510, sum);
  return h;
}

}  // namespace tarvek
