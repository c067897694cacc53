#include "files/record_routing.h"

#include <algorithm>
#include <cstring>

#include "core/str_printf.h"

namespace tarvek {

namespace {

void StoreAt(std::span<uint8_t> image, size_t index, std::span<const uint8_t> data) {
  if (index >= image.size()) return;
  const size_t count = std::min(data.size(), image.size() - index);
  std::memcpy(image.data() + index, data.data(), count);
}

}  // namespace

RecordPlace StoreRecord(ObjectTarget& target, uint32_t address, std::span<const uint8_t> data) {
  const ChipDescriptor& chip = target.Chip;
  if (address >= chip.FlashStartAddr && address <= chip.FlashEndAddr) {
    StoreAt(target.Mem.FlashImage, size_t{chip.FlashImageOffset} + (address - chip.FlashStartAddr),
            data);
    return RecordPlace::MainFlash;
  }
  if (address >= chip.EepStartAddr && address <= chip.EepEndAddr) {
    StoreAt(target.Mem.EepImage, address - chip.EepStartAddr, data);
    return RecordPlace::Eep;
  }
  target.Op.ShowMessage(StrPrintf("Address \"0x%08x\" is out of Chip!", address));
  return RecordPlace::OutsideChip;
}

}  // namespace tarvek
