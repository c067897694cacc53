// The programmer firmware file loader on arbitrary files, and the block commands built from
// whatever it accepted: every block must come from inside the 64 KB image. An odd first byte asks
// for the file to be repaired first (right magic, padded with zeros to the length its header
// announces, right sum there), so that the unscrambling and the block builder are reached as often
// as the checks in front of them, and short inputs can stand for files of up to 70 KB.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/quiet_operator.h"
#include "link/firmware_file.h"
#include "link/firmware_upgrade.h"
#include "link/frame.h"
#include "station/station_state.h"

namespace {

using namespace tarvek;

// Gives the file the magic, the length its header asks for (at least) and the sum.
void Repair(std::vector<uint8_t>& file) {
  static constexpr char kMagic[] = "ZenFmWr";
  if (file.size() < kFwPayloadOffset) file.resize(kFwPayloadOffset, 0);
  for (size_t i = 0; i < 7; ++i) file[i] = static_cast<uint8_t>(kMagic[i] ^ 0x29);
  const uint16_t mask = static_cast<uint16_t>(file[15] | (file[16] << 8));
  const size_t length = static_cast<uint16_t>((file[23] | (file[24] << 8)) ^ mask);
  const size_t sumAt = kFwPayloadOffset + (length + 15) / 16 * 16 + kFwTrailerSize;
  if (file.size() < sumAt + 4) file.resize(sumAt + 4, 0);
  uint32_t sum = 0;
  for (size_t i = 0; i < sumAt; ++i) sum += file[i];
  for (size_t i = 0; i < 4; ++i) file[sumAt + i] = static_cast<uint8_t>(sum >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StationState state;
  static StdRandomSource random(7);
  static QuietOperator op;
  const auto& link = state.link;
  FirmwareFile& firmware = state.firmware;
  size_t sent = 0;
  link->Send = [&sent](int, std::span<const uint8_t> frame) {
    if (frame.size() < 4138 + kFrameOverhead) std::abort();
    ++sent;
    return true;
  };

  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0) Repair(file);
  LoadFirmwareBytes(firmware, file);
  if (firmware.FwImage.size() != kFwImageSize) std::abort();
  if (!firmware.FirmwareFilePresent) return 0;
  if (file.size() > kFwImageSize) std::abort();
  const int blocks = FirmwareBlockCount(firmware.FwEnd);
  if (blocks < 1 || blocks > kFwMaxBlocks) std::abort();

  const OperationContext ctx = state.Context(random, op);
  for (int b = 0; b < blocks; ++b) {
    if (!SendFirmwareBlock(ctx, static_cast<uint16_t>(b), 0)) std::abort();
  }
  if (sent != static_cast<size_t>(blocks)) std::abort();
  return 0;
}
