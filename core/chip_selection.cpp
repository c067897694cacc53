/*
 * Turns a part number into the chip's memory map and option bytes, and reports a new selection to
 * the operator. SelectChip reads the flash size from the name's last four digits, checks it and
 * only then writes ChipDescriptor and MemoryImages. SelectCatalogueChip first looks the part up
 * for its series code and index. FindDataPastFlash scans the image beyond the selected chip's
 * flash for leftover data. ChipChange logs the map and starts the flash-driver load.
 */
#include "core/chip_selection.h"

#include <algorithm>
#include <cctype>

#include "core/checksums.h"
#include "core/chip_catalogue.h"
#include "core/str_printf.h"

namespace tarvek {

namespace {

// The image holds 4 MB of main flash after its 4 KB head; a larger size would route object-file
// data past its end.
constexpr uint32_t kMaxFlashKb = (MemoryImages::kFlashImageSize - 4096) / 1024;

// "XMC1100-T016F0064" gives "0064" and so 64. A name under four characters or with any non-digit
// in its last four gives nullopt; four digits cannot exceed 9999, so the sum never overflows.
std::optional<uint32_t> FlashKbFromName(std::string_view name) {
  if (name.size() < 4) return std::nullopt;
  const std::string_view digits = name.substr(name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  uint32_t kb = 0;
  for (char c : digits) kb = kb * 10 + static_cast<uint32_t>(c - '0');
  return kb;
}

}  // namespace

std::optional<std::string> SelectChip(ChipDescriptor& chip, MemoryImages& mem,
                                      std::string_view name, uint8_t seriesCode,
                                      uint8_t chipIndex) {
  const auto kb = FlashKbFromName(name);
  if (!kb) {
    return StrPrintf("芯片型号 \"%.*s\" 的最后四位不是Flash大小(KB)的十进制数，请确认！",
                     static_cast<int>(name.size()), name.data());
  }
  // Both checks come before any write, so a refused name leaves chip and mem untouched. The upper
  // limit is 4096 KB, the image's room after its 4 KB head.
  if (*kb == 0 || *kb > kMaxFlashKb) {
    return StrPrintf("芯片型号 \"%.*s\" 的Flash大小 %u KB 超出支持范围(1 至 %u KB)，请确认！",
                     static_cast<int>(name.size()), name.data(), *kb, kMaxFlashKb);
  }

  // ChipCfg[8], the power-up delay, is left as it was.
  chip.ChipCfg[4] = 1;
  chip.ChipCfg[5] = 16;
  chip.ChipCfg[6] = 0;
  chip.ChipName = std::string(name);
  chip.ChipIndex = chipIndex;
  chip.ChipSeriesCode = seriesCode;

  chip.ChipCfg[0] = 128;
  chip.NeedFlashDriver = true;
  chip.ChipSelected = true;
  // For 64 KB: MainFlashSize is 65536 and FlashEndAddr is 0x10010FFF. PrgDataSize is reset to the
  // full flash; ComputePrgDataSize may narrow it later.
  chip.MainFlashSize = *kb * 1024;
  mem.PrgDataSize = chip.MainFlashSize;
  chip.EepSize = 0;
  chip.BinLoadAddr = 0;
  chip.FlashPageSize = 256;
  // Every chip chosen here has no data flash: its size is 0 and both of its addresses are all
  // ones.
  chip.EepStartAddr = 0xFFFFFFFF;
  chip.EepEndAddr = 0xFFFFFFFF;
  chip.FlashStartAddr = 0x10001000;
  chip.FlashEndAddr = chip.MainFlashSize + 0x10000FFF;
  // This equals the low 24 bits of FlashStartAddr, so a flash address minus 0x10000000 is its
  // image index.
  chip.FlashImageOffset = 4096;

  // The option data starts all 0xFF, then receives the BMI bytes at 0 and 1 and their bitwise
  // complements at 16 and 17.
  Fill(mem.ChipOptionData, mem.ChipOptionData.size(), 0xFF);
  chip.ChipTypeCode = 32;
  chip.BmiLow = 0xC3;
  chip.BmiHigh = 0xF8;
  mem.ChipOptionData[0] = 0xC3;
  mem.ChipOptionData[1] = 0xF8;
  mem.ChipOptionData[16] = 0x3C;
  mem.ChipOptionData[17] = 0x07;
  return std::nullopt;
}

// Parts whose name yields no size count as 0, so the largest entry, "…0200", gives 204800.
uint32_t LargestCatalogueFlashSize() {
  uint32_t largest = 0;
  for (const ChipSeries& series : ChipCatalogue()) {
    for (const std::string_view part : series.Parts) {
      largest = std::max(largest, FlashKbFromName(part).value_or(0) * 1024);
    }
  }
  return largest;
}

std::optional<std::string> SelectCatalogueChip(ChipDescriptor& chip, MemoryImages& mem,
                                               std::string_view part) {
  const auto entry = FindCatalogueEntry(part);
  if (!entry) {
    return StrPrintf("芯片型号 \"%.*s\" 不在芯片列表中，请确认！", static_cast<int>(part.size()),
                     part.data());
  }
  const uint8_t seriesCode = ChipCatalogue()[entry->SeriesIndex].Code;
  return SelectChip(chip, mem, part, seriesCode, entry->ChipIndex);
}

std::optional<DataPastFlash> FindDataPastFlash(const ChipDescriptor& chip,
                                               const MemoryImages& mem) {
  const auto& image = mem.FlashImage;
  const size_t end = size_t{chip.FlashImageOffset} + chip.MainFlashSize;
  // When the chip's flash reaches the end of the image, there is nothing beyond it to find.
  if (end >= image.size()) return std::nullopt;
  const uint8_t blank = mem.BlankValue();
  const auto isData = [blank](uint8_t b) { return b != blank; };
  const auto first =
      std::find_if(image.begin() + static_cast<std::ptrdiff_t>(end), image.end(), isData);
  if (first == image.end()) return std::nullopt;
  // Searches back from the image end; since a byte was found at or after `end`, last is never
  // before first.
  const auto last = std::find_if(image.rbegin(), image.rend(), isData).base() - 1;
  const auto indexOf = [&](auto it) { return static_cast<uint32_t>(it - image.begin()); };
  // Turns image indices into addresses: 0x10001000 − 4096 = 0x10000000, so index 0x11000 is
  // address 0x10011000.
  const uint32_t toAddr = chip.FlashStartAddr - chip.FlashImageOffset;
  // Blank bytes between the first and last data bytes are not counted, so `bytes` can be smaller
  // than the address span.
  return DataPastFlash{toAddr + indexOf(first), toAddr + indexOf(last),
                       static_cast<uint32_t>(std::count_if(first, last + 1, isData))};
}

void ChipChange(const ChipDescriptor& chip, std::string_view editText, Operator& op,
                const std::function<void()>& loadFlashDriver) {
  if (!chip.ChipSelected) return;
  const auto text = std::string(editText);
  const bool hasEep = chip.EepSize > 0;
  const std::string sizes =
      StrPrintf("Main Flash= %uByte, EEP= %uBytes", chip.MainFlashSize, chip.EepSize);
  const std::string caption =
      hasEep ? sizes : StrPrintf("Main Flash= %uBytes, No EEP.", chip.MainFlashSize);

  op.Log(StrPrintf("Chip \"%s\" has been selected!", text.c_str()));
  op.ChipViewsReset(hasEep, caption);
  op.Log(sizes);
  // The driver loads after the size line and before the address lines. An empty callback skips the
  // load.
  if (chip.NeedFlashDriver && loadFlashDriver) loadFlashDriver();
  op.Log("");
  op.Log(StrPrintf("目标芯片Main Flash大小   = %uBytes.", chip.MainFlashSize));
  op.Log(StrPrintf("目标芯片Main Flash首地址 = 0x%08x.", chip.FlashStartAddr));
  op.Log(StrPrintf("目标芯片Main Flash尾地址 = 0x%08x.", chip.FlashEndAddr));
  if (hasEep) {
    op.Log("");
    op.Log(StrPrintf("目标芯片EEP Data首地址 = 0x%08x.", chip.EepStartAddr));
    op.Log(StrPrintf("目标芯片EEP Data尾地址 = 0x%08x.", chip.EepEndAddr));
  }
}

}  // namespace tarvek
