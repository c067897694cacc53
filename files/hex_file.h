#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/object_lines.h"
#include "files/record_routing.h"

namespace tarvek {

// Reader state of one Intel HEX file, reset at the start of each file.
struct HexReaderState : RecordTotals {
  uint32_t LinearBase = 0;
  uint32_t SegmentBase = 0;
};

// Status of one record: 0 accepted or ignored, 1 no ':', 3 base record with an address other than
// 0000, 4 wrong checksum or a line too short for its byte count, 5 record type 06 or above,
// 7 data outside the main flash and the data flash.
uint8_t ParseHexRecord(std::string_view line, HexReaderState& state, ObjectTarget& target);

// Reads a whole Intel HEX file into the images by address. Throws FileError.
ObjectFileResult LoadHexFile(const std::string& path, ObjectTarget& target);

// The records for addresses first..last, the byte for address X being image[X - imageBase]:
// upper-case digits, CR LF line ends, ending with ":00000001FF".
std::string FormatHexFile(std::span<const uint8_t> image, uint32_t imageBase, uint32_t first,
                          uint32_t last);
void WriteHexFile(const std::string& path, std::span<const uint8_t> image, uint32_t imageBase,
                  uint32_t first, uint32_t last);

}  // namespace tarvek
