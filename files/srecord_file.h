#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/object_lines.h"
#include "files/record_routing.h"

namespace tarvek {

// Reader state of one S-record file.
struct SRecordReaderState : RecordTotals {};

// Status of one record: 0 accepted or ignored, 1 no 'S', 2 unknown type, 4 wrong checksum or a
// count that does not fit the line or the address, 7 data outside the main flash and the data
// flash.
uint8_t ParseSRecord(std::string_view line, SRecordReaderState& state, ObjectTarget& target);

// Reads a whole S-record file into the images by address. Throws FileError.
ObjectFileResult LoadSRecordFile(const std::string& path, ObjectTarget& target);

// S1, S2 or S3 records for addresses first..last (the width follows the last address), 32 data
// bytes a record, upper-case digits, CR LF, no S0 header, and the matching termination record.
std::string FormatSRecordFile(std::span<const uint8_t> image, uint32_t imageBase, uint32_t first,
                              uint32_t last);
void WriteSRecordFile(const std::string& path, std::span<const uint8_t> image, uint32_t imageBase,
                      uint32_t first, uint32_t last);

}  // namespace tarvek
