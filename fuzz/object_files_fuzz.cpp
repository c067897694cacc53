// Intel HEX and S-record lines from an untrusted file, against a chip whose regions the first
// bytes choose (a catalogue part, or a data flash anywhere, as a project file could set it). Any
// write outside an image, any read past a line, shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/chip_catalogue.h"
#include "core/chip_selection.h"
#include "core/quiet_operator.h"
#include "files/hex_file.h"
#include "files/srecord_file.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  static tarvek::MemoryImages mem;  // allocated once: the images are large
  tarvek::ChipDescriptor chip;
  const auto& series = tarvek::ChipCatalogue()[data[0] % 4];
  (void)tarvek::SelectChip(chip, mem, series.Parts[data[1] % series.Parts.size()], series.Code, 0);
  if (data[2] & 1) {
    chip.EepStartAddr = static_cast<uint32_t>(data[3] << 24 | data[4] << 16 | data[5] << 8);
    chip.EepSize = 1u << (data[6] % 17);
    chip.EepEndAddr = chip.EepStartAddr + chip.EepSize - 1;
  }
  tarvek::QuietOperator op;
  tarvek::ObjectTarget target{chip, mem, op};
  tarvek::HexReaderState hex;
  tarvek::SRecordReaderState srec;

  std::string_view rest(reinterpret_cast<const char*>(data) + 7, size - 7);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    (void)tarvek::ParseHexRecord(line, hex, target);
    (void)tarvek::ParseSRecord(line, srec, target);
  }
  return 0;
}
