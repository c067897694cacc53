/*
 * Sends each object-file data record, by its first address, to the main-flash or the data-flash
 * image. The record is copied as far as that image goes, and any addresses it reaches past the
 * region's last address are named through the operator's WarnLoad. A record that starts anywhere
 * else only produces a message.
 */
#include "files/record_routing.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/str_printf.h"

namespace tarvek {

namespace {

constexpr const char* kPastFlashEnd = "地址 0x%08x-0x%08x 超出芯片Flash的地址空间，不会被编程！";
constexpr const char* kPastEepEnd = "地址 0x%08x-0x%08x 超出芯片EEP的地址空间，不会被编程！";

void StoreAt(std::span<uint8_t> image, size_t index, std::span<const uint8_t> data) {
  // An index at or past the image end stores nothing and reports nothing. Otherwise the copy is
  // cut to the bytes left in the image.
  if (index >= image.size()) return;
  const size_t count = std::min(data.size(), image.size() - index);
  std::memcpy(image.data() + index, data.data(), count);
}

// A record that starts inside a region is stored whole (as far as the image goes), but whatever
// lies past the region's end is never programmed: say which addresses those are.
void WarnPastEnd(Operator& op, uint32_t address, size_t size, uint32_t regionEnd,
                 const char* format) {
  // Summing in 64 bits keeps a record near the top of the address space from wrapping. For
  // example, address 0x1FF0 with 32 bytes and region end 0x1FFF gives last 0x200F, so the warning
  // names 0x2000-0x200F.
  const uint64_t last = uint64_t{address} + size - 1;
  if (size == 0 || last <= regionEnd) return;
  op.WarnLoad(StrPrintf(
      format, regionEnd + 1,
      static_cast<uint32_t>(std::min<uint64_t>(last, std::numeric_limits<uint32_t>::max()))));
}

}  // namespace

RecordPlace StoreRecord(ObjectTarget& target, uint32_t address, std::span<const uint8_t> data) {
  const ChipDescriptor& chip = target.Chip;
  // The main flash is tested first, so an address that both regions cover goes to the flash image.
  if (address >= chip.FlashStartAddr && address <= chip.FlashEndAddr) {
    StoreAt(target.Mem.FlashImage, size_t{chip.FlashImageOffset} + (address - chip.FlashStartAddr),
            data);
    WarnPastEnd(target.Op, address, data.size(), chip.FlashEndAddr, kPastFlashEnd);
    return RecordPlace::MainFlash;
  }
  if (address >= chip.EepStartAddr && address <= chip.EepEndAddr) {
    StoreAt(target.Mem.EepImage, address - chip.EepStartAddr, data);
    WarnPastEnd(target.Op, address, data.size(), chip.EepEndAddr, kPastEepEnd);
    return RecordPlace::Eep;
  }
  target.Op.ShowMessage(StrPrintf("Address \"0x%08x\" is out of Chip!", address));
  return RecordPlace::OutsideChip;
}

}  // namespace tarvek
