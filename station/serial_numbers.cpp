/*
 * Helpers for serial numbers and fixed data. They format a 32-bit number, lay out its bytes and
 * check that its address falls within the chip's flash. For on-line numbering, OnlineSerialNumbers
 * is built from the controls and Prepare checks the address against the programmed data.
 * StartUnits then gives each unit it starts the next number through that unit's own flash patch,
 * so the shared image stays unchanged. The fixed-data functions parse the dialog's text and write
 * it straight into an image, and FixedSnDataDialogClosed recomputes the size and checksums
 * afterwards.
 */
#include "station/serial_numbers.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/checksum_reports.h"
#include "core/checksums.h"
#include "core/str_printf.h"
#include "core/typed_number.h"
#include "link/starters.h"
#include "link/unit_flash_patch.h"

namespace tarvek {

namespace {

constexpr uint32_t kSerialNumberSize = 4;

// Whether [first, first + count) lies inside [start, last], in 64 bits so nothing wraps.
bool Inside(uint64_t first, uint64_t count, uint64_t start, uint64_t last) {
  // A count of 0 is never inside. Example: first 0x1000 with count 4 lies in [0x1000, 0x1003],
  // because 0x1000 + 4 - 1 = 0x1003 is not above last.
  return count > 0 && first >= start && first + count - 1 <= last;
}

}  // namespace

std::string SerialNumberText(uint32_t value, bool decimal) {
  return decimal ? StrPrintf("%u", value) : StrPrintf("0x%08x", value);
}

std::string SerialNumberTextShownAs(std::string_view text, bool decimal) {
  return SerialNumberText(static_cast<uint32_t>(TypedInteger64OrThrow(text)), decimal);
}

std::array<uint8_t, 4> SerialNumberBytes(uint32_t value, bool bigEndian) {
  std::array<uint8_t, 4> bytes{};
  for (uint32_t k = 0; k < kSerialNumberSize; ++k) {
    const uint32_t at = bigEndian ? kSerialNumberSize - 1 - k : k;
    // Byte k holds bits 8k to 8k+7, and big-endian stores it at index 3 - k. Example: 0x12345678
    // gives 12 34 56 78 big-endian and 78 56 34 12 little-endian.
    bytes[at] = static_cast<uint8_t>(value >> (8 * k));
  }
  return bytes;
}

std::optional<std::string> OfflineSerialNumberRefusal(const ChipDescriptor& chip,
                                                      const JobSettings& job) {
  if ((job.SnFlags & 0x01) == 0) return std::nullopt;
  if (Inside(job.SnAddr, kSerialNumberSize, chip.FlashStartAddr, chip.FlashEndAddr)) {
    return std::nullopt;
  }
  return StrPrintf("序列号地址0x%08x超出芯片Flash地址范围(0x%08x-0x%08x)，操作未执行！", job.SnAddr,
                   chip.FlashStartAddr, chip.FlashEndAddr);
}

OnlineSerialNumbers::OnlineSerialNumbers(const JobControls& controls)
    : on_(controls.serialNumbers && controls.pcSerialNumbers),
      bigEndian_(controls.bigEndianSerial) {
  if (!on_) return;
  first_ = static_cast<uint32_t>(TypedInteger64OrThrow(controls.snValueText));
  address_ = static_cast<uint32_t>(TypedInteger64OrThrow(controls.snAddrText));
}

bool OnlineSerialNumbers::Prepare(const ChipDescriptor& chip, const MemoryImages& images,
                                  const JobSettings& job, Operator& op) {
  if (!on_) return true;
  // step_ is set only here, so StartUnits relies on Prepare having run first.
  step_ = job.SnStep;
  // Only PrgDataSize bytes from the flash start are programmed and checked: a number outside them
  // would be counted as handed out but reach no chip.
  const uint64_t start = chip.FlashStartAddr;
  const uint64_t last = start + images.PrgDataSize - 1;
  // The index is also checked against the image's real size, because FlashImageOffset shifts it.
  const uint64_t index = uint64_t{chip.FlashImageOffset} + address_ - start;
  if (images.PrgDataSize == 0 || !Inside(address_, kSerialNumberSize, start, last) ||
      index + kSerialNumberSize > images.FlashImage.size()) {
    op.ShowMessage(StrPrintf("序列号地址0x%08x超出编程数据范围(0x%08x-0x%08x)，操作未执行！",
                             address_, chip.FlashStartAddr, static_cast<uint32_t>(last)));
    return false;
  }
  return true;
}

void OnlineSerialNumbers::StartUnits(const OperationContext& ctx, std::optional<uint8_t> autoSeq,
                                     const std::function<void(int unit)>& starter,
                                     JobControls& controls, JobSettings& job) {
  const size_t index = size_t{ctx.chip.FlashImageOffset} + (address_ - ctx.chip.FlashStartAddr);
  StartOnIdleUnits(ctx, autoSeq, [&](int unit) {
    if (on_) {
      // handedOut_ is not reset between calls, so numbering continues across them. With first_
      // 0x100 and step 2, the units get 0x100, 0x102 and 0x104, and SnValue becomes 0x106. The
      // arithmetic is 32-bit and wraps.
      const uint32_t number = first_ + handedOut_ * step_;
      ++handedOut_;
      given_[unit] = number;
      ctx.link.FlashPatch[unit] =
          MakeFlashPatch(ctx.chip, ctx.images, index, SerialNumberBytes(number, bigEndian_));
    } else {
      ctx.link.FlashPatch[unit] = UnitFlashPatch{};
    }
    starter(unit);
  });
  // When no unit was started, SnValue and the display keep their values.
  if (!on_ || handedOut_ == 0) return;
  job.SnValue = first_ + handedOut_ * step_;
  controls.snValueText = SerialNumberText(job.SnValue, controls.decimalSerial);
  ctx.op.ShowSerialNumber(controls.snValueText);
}

size_t NumberedJobKey(const ChipDescriptor& chip, const MemoryImages& images,
                      const JobControls& controls) {
  // Both bounds are clamped to the image so the view never reaches past its end; an offset beyond
  // the image gives an empty view.
  const size_t first = std::min<size_t>(chip.FlashImageOffset, images.FlashImage.size());
  const size_t size = std::min<size_t>(images.PrgDataSize, images.FlashImage.size() - first);
  const std::string_view programmed(reinterpret_cast<const char*>(images.FlashImage.data() + first),
                                    size);
  const std::string settings = StrPrintf(
      "%s|%u|%u|%d%d%d|%s|%s|%s", chip.ChipName.c_str(), chip.FlashImageOffset, images.PrgDataSize,
      controls.serialNumbers, controls.pcSerialNumbers, controls.bigEndianSerial,
      controls.snAddrText.c_str(), controls.snStepText.c_str(), controls.snValueText.c_str());
  const std::hash<std::string_view> hash;
  // Any change to a programmed byte or to a listed setting text changes the key. std::hash results
  // are only guaranteed stable within one execution, so a key can be compared only within the same
  // run of the program.
  return hash(programmed) ^ static_cast<size_t>(hash(settings) * 0x9E3779B97F4A7C15ULL);
}

bool CanSetFixedSnData(const ChipDescriptor& chip, Operator& op) {
  if (chip.ChipSelected && chip.ObjFileLoaded) return true;
  op.ShowMessage(kSelectChipAndLoadFirst);
  return false;
}

uint32_t FixedDataRegionStart(const ChipDescriptor& chip, FixedDataRegion region) {
  return region == FixedDataRegion::Main ? chip.FlashStartAddr : chip.EepStartAddr;
}

std::vector<uint8_t> FixedSnDataBytes(std::string_view text, FixedDataFormat format) {
  // Text data is copied byte for byte, so an empty text gives no bytes.
  if (format == FixedDataFormat::Text) return {text.begin(), text.end()};
  std::vector<uint8_t> bytes;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    uint8_t value = 0;
    for (; at < text.size() && text[at] != ' '; ++at) {
      const char c = text[at];
      int digit = 0;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      // Example: the token "2b3" shifts in 2, b and 3 to reach 0x2b3, which uint8_t cuts to 0xb3.
      // Only ' ' separates tokens, so a tab counts as the digit 0.
      value = static_cast<uint8_t>(value * 16 + digit);
    }
    bytes.push_back(value);
  }
  return bytes;
}

bool WriteFixedSnData(const ChipDescriptor& chip, MemoryImages& images, Operator& op,
                      FixedDataRegion region, std::string_view addressText,
                      std::span<const uint8_t> data) {
  // The address is parsed before the empty check, so a bad address text throws even when there is
  // no data.
  const auto address = static_cast<uint32_t>(TypedInteger64OrThrow(addressText));
  if (data.empty()) return false;
  const bool main = region == FixedDataRegion::Main;
  // The whole of the data must lie in the region and in its image; a data flash the chip does
  // not have is no region at all.
  const uint64_t start = main ? chip.FlashStartAddr : chip.EepStartAddr;
  const uint64_t last = main ? chip.FlashEndAddr : chip.EepEndAddr;
  const bool regionExists = main ? chip.MainFlashSize > 0 : chip.EepSize > 0;
  // The data-flash image starts at its region's start, while the main-flash image is shifted by
  // FlashImageOffset.
  const uint64_t index = (main ? uint64_t{chip.FlashImageOffset} : 0) + address - start;
  const size_t imageSize = main ? images.FlashImage.size() : images.EepImage.size();
  if (!regionExists || !Inside(address, data.size(), start, last) ||
      index + data.size() > imageSize) {
    op.ShowMessage(kAddressOutOfChipMemory);
    return false;
  }
  const auto at = static_cast<std::ptrdiff_t>(index);
  if (main) {
    std::copy(data.begin(), data.end(), images.FlashImage.begin() + at);
    // Only the touched rows are redrawn. Main-flash checksums wait for FixedSnDataDialogClosed,
    // whereas data-flash checksums are reported at once.
    op.RefreshFlashRows(address, static_cast<uint32_t>(address + data.size() - 1));
  } else {
    std::copy(data.begin(), data.end(), images.EepImage.begin() + at);
    ReportEepChecksums(chip, images, op);
    op.FillEepView();
  }
  return true;
}

void FixedSnDataDialogClosed(const ChipDescriptor& chip, MemoryImages& images, Operator& op) {
  // This runs after OK and Cancel alike, so the programming size and the checksums follow whatever
  // the dialog wrote.
  ComputePrgDataSize(chip, images);
  op.Log(StrPrintf("芯片有效编程数据大小为：%uBytes.", images.PrgDataSize));
  ReportFlashChecksums(chip, images, op);
  if (chip.EepSize != 0) ReportEepChecksums(chip, images, op);
  // The sum wraps in 32 bits. With no data flash, EepAcc32 is not recomputed here and keeps its
  // earlier value.
  images.ChipAcc32 = images.FlashAcc32 + images.EepAcc32;
  op.Log(StrPrintf("目标芯片ACC32校验和：0x%08x", images.ChipAcc32));
  op.SetStatusPanel(0, StrPrintf("文件校验和：0x%08x", images.FileAcc32));
  op.SetStatusPanel(1, StrPrintf("芯片校验和：0x%08x", images.ChipAcc32));
}

}  // namespace tarvek
