/*
 * Reads and writes Motorola S-records. ParseSRecord checks one line, builds its 2-, 3- or 4-byte
 * address, adds its data to the Lowest, Highest and DataSum totals kept in SRecordReaderState, and
 * passes the data to StoreRecord. LoadSRecordFile runs ParseSRecord over every line through
 * ReadObjectLines, skipping lines shorter than three characters, and then copies the totals into
 * its result. FormatSRecordFile emits 32-byte records whose width follows the last address, and
 * WriteSRecordFile writes that text as one file.
 */
#include "files/srecord_file.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "files/file_io.h"
#include "files/hex_text.h"

namespace tarvek {

uint8_t ParseSRecord(std::string_view line, SRecordReaderState& state, ObjectTarget& target) {
  if (line.empty() || line[0] != 'S') return 1;
  size_t addressBytes = 0;
  // The header, count and termination types are accepted without checking their count or checksum.
  switch (line.size() > 1 ? line[1] : '\0') {
    case '1':
      addressBytes = 2;
      break;
    case '2':
      addressBytes = 3;
      break;
    case '3':
      addressBytes = 4;
      break;
    case '0':
    case '5':
    case '7':
    case '8':
    case '9':
      return 0;
    default:
      return 2;
  }
  if (line.size() < 4) return 4;
  const uint8_t count = HexPair(&line[2]);
  // The count is not taken on trust: it must cover address and checksum, and every byte it
  // declares must be on the line.
  if (count < addressBytes + 1 || line.size() < 4 + 2 * size_t{count}) return 4;
  const size_t dataCount = count - addressBytes - 1;

  uint8_t sum = count;
  uint32_t address = 0;
  for (size_t i = 0; i < addressBytes; ++i) {
    const uint8_t b = HexPair(&line[4 + 2 * i]);
    address = (address << 8) | b;
    sum = static_cast<uint8_t>(sum + b);
  }
  // Only records that carry data move the Lowest..Highest range.
  if (dataCount > 0) {
    if (address < state.Lowest) state.Lowest = address;
    if (address + dataCount - 1 > state.Highest) {
      state.Highest = static_cast<uint32_t>(address + dataCount - 1);
    }
  }

  std::array<uint8_t, 255> data;  // only the count bytes written are read
  const size_t dataStart = 4 + 2 * addressBytes;
  for (size_t i = 0; i < dataCount; ++i) {
    data[i] = HexPair(&line[dataStart + 2 * i]);
    sum = static_cast<uint8_t>(sum + data[i]);
    state.DataSum += data[i];
  }
  uint8_t result = 0;
  if (StoreRecord(target, address, std::span(data.data(), dataCount)) == RecordPlace::OutsideChip) {
    result = 7;
  }
  // The stored checksum is the one's complement of count, address and data, so the full sum must
  // be 0xFF. A bad sum returns 4 even when the record fell outside the chip.
  sum = static_cast<uint8_t>(sum + HexPair(&line[dataStart + 2 * dataCount]));
  return sum != 0xFF ? 4 : result;
}

ObjectFileResult LoadSRecordFile(const std::string& path, ObjectTarget& target) {
  SRecordReaderState state;
  ObjectFileResult result = ReadObjectLines(
      path, target.Op, [](std::string_view line) { return line.size() < 3; },
      [&](std::string_view line) { return ParseSRecord(line, state, target); });
  // Only the RecordTotals part of the result is overwritten.
  static_cast<RecordTotals&>(result) = state;
  return result;
}

std::string FormatSRecordFile(std::span<const uint8_t> image, uint32_t imageBase, uint32_t first,
                              uint32_t last) {
  // Every output address must lie inside the image; otherwise invalid_argument is thrown.
  if (last < first || first < imageBase || last - imageBase >= image.size()) {
    throw std::invalid_argument("S-record output range lies outside the image");
  }
  char type = '3';
  size_t addressBytes = 4;
  const char* termination = "S70500000000FA\r\n";
  // A last address of 0xFFFF still gives S1 records, while 0x10000 gives S2.
  if (last < 0x10000) {
    type = '1';
    addressBytes = 2;
    termination = "S9030000FC\r\n";
  } else if (last < 0x1000000) {
    type = '2';
    addressBytes = 3;
    termination = "S804000000FB\r\n";
  }

  std::string out;
  out.reserve((size_t{last} - first + 1) * 2 + (size_t{last} - first + 1) / 32 * 16 + 32);
  // The 64-bit counter lets last be 0xFFFFFFFF without wrapping. For 70 bytes from 0, the records
  // hold 32, 32 and 6 bytes.
  for (uint64_t address = first; address <= last; address += 32) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(32, uint64_t{last} + 1 - address));
    const auto count = static_cast<uint8_t>(n + addressBytes + 1);
    uint8_t sum = count;
    RecordText text;
    text.Char('S');
    text.Char(type);
    text.Byte(count);
    // Address bytes are written most significant first.
    for (size_t i = addressBytes; i-- > 0;) {
      const auto b = static_cast<uint8_t>(address >> (8 * i));
      text.Byte(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    sum = static_cast<uint8_t>(
        sum + text.Bytes(image.subspan(static_cast<size_t>(address - imageBase), n)));
    text.Byte(static_cast<uint8_t>(~sum));
    text.Char('\r');
    text.Char('\n');
    text.AppendTo(out);
  }
  out += termination;
  return out;
}

void WriteSRecordFile(const std::string& path, std::span<const uint8_t> image, uint32_t imageBase,
                      uint32_t first, uint32_t last) {
  WriteWholeFile(path, FormatSRecordFile(image, imageBase, first, last));
}

}  // namespace tarvek
