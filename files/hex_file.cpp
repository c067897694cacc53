#include "files/hex_file.h"

#include <array>
#include <stdexcept>

#include "files/file_io.h"
#include "files/hex_text.h"

namespace tarvek {

namespace {

constexpr size_t kHeaderChars = 9;  // ':' + count + address + type

// Reads a base-address record (types 02 and 04) into `base`, then tests its checksum: a record
// with a wrong checksum still moves the base, so that once the operator has gone on past the
// error the records after it land where the file put them. A record too short for its value
// leaves the base alone.
uint8_t ParseBaseRecord(std::string_view line, uint8_t count, uint8_t sum, uint16_t recordAddress,
                        uint32_t scale, uint32_t& base) {
  if (recordAddress != 0) return 3;
  if (count < 2) return 4;
  const uint32_t value =
      (uint32_t{HexPair(&line[kHeaderChars])} << 8) | HexPair(&line[kHeaderChars + 2]);
  base = value * scale;
  for (size_t i = 0; i <= count; ++i)
    sum = static_cast<uint8_t>(sum + HexPair(&line[kHeaderChars + 2 * i]));
  return sum != 0 ? 4 : 0;
}

}  // namespace

uint8_t ParseHexRecord(std::string_view line, HexReaderState& state, ObjectTarget& target) {
  if (line.empty() || line[0] != ':') return 1;
  // Too short to hold even count, address and type: nothing trustworthy to read.
  if (line.size() < kHeaderChars) return 4;
  const uint8_t count = HexPair(&line[1]);
  const uint8_t addressHigh = HexPair(&line[3]);
  const uint8_t addressLow = HexPair(&line[5]);
  const uint8_t type = HexPair(&line[7]);
  if (count == 0) return 0;
  // The count is not taken on trust: its data and checksum must be on the line.
  const bool complete = line.size() >= kHeaderChars + 2 * (size_t{count} + 1);
  const auto recordAddress = static_cast<uint16_t>((addressHigh << 8) | addressLow);
  const auto headerSum = static_cast<uint8_t>(count + addressHigh + addressLow + type);

  switch (type) {
    case 0x00: {
      if (!complete) return 4;
      std::array<uint8_t, 255> data;  // only the count bytes written are read
      uint8_t sum = headerSum;
      for (size_t i = 0; i < count; ++i) {
        data[i] = HexPair(&line[kHeaderChars + 2 * i]);
        sum = static_cast<uint8_t>(sum + data[i]);
        state.DataSum += data[i];
      }
      const uint32_t address = state.LinearBase + state.SegmentBase + recordAddress;
      uint8_t result = 0;
      if (StoreRecord(target, address, std::span(data.data(), count)) == RecordPlace::OutsideChip) {
        result = 7;
      } else {
        if (address < state.Lowest) state.Lowest = address;
        if (state.Highest < address + count) state.Highest = address + count - 1;
      }
      sum = static_cast<uint8_t>(sum + HexPair(&line[kHeaderChars + 2 * size_t{count}]));
      return sum != 0 ? 4 : result;
    }
    case 0x02:
    case 0x04: {
      if (!complete) return recordAddress != 0 ? 3 : 4;
      return type == 0x02
                 ? ParseBaseRecord(line, count, headerSum, recordAddress, 16, state.SegmentBase)
                 : ParseBaseRecord(line, count, headerSum, recordAddress, 65536, state.LinearBase);
    }
    case 0x01:
    case 0x03:
    case 0x05:
      return 0;
    default:
      return 5;
  }
}

ObjectFileResult LoadHexFile(const std::string& path, ObjectTarget& target) {
  HexReaderState state;
  ObjectFileResult result = ReadObjectLines(
      path, target.Op,
      [](std::string_view line) {
        return line.empty() || line == ":00000001FF" || line == ":00FFFF0101";
      },
      [&](std::string_view line) { return ParseHexRecord(line, state, target); });
  static_cast<RecordTotals&>(result) = state;
  return result;
}

std::string FormatHexFile(std::span<const uint8_t> image, uint32_t imageBase, uint32_t first,
                          uint32_t last) {
  if (last < first || first < imageBase || last - imageBase >= image.size()) {
    throw std::invalid_argument("HEX output range lies outside the image");
  }
  std::string out;
  out.reserve((size_t{last} - first + 1) * 2 + (size_t{last} - first + 1) / 16 * 14 + 64);
  HexRecordWriter writer(out);

  auto upperRecord = [&](uint32_t address) {
    const std::array<uint8_t, 2> upper{static_cast<uint8_t>(address >> 24),
                                       static_cast<uint8_t>(address >> 16)};
    writer.Record(0x04, 0x0000, upper);
  };

  const bool linear = last >= 0x10000;
  const uint32_t recordSize = linear ? 32 : 16;
  if (linear) upperRecord(first);
  uint64_t address = first;
  while (address <= last) {
    // A record never crosses a 64 KB boundary, so its 16-bit address field stays exact.
    const uint64_t boundary = (address | 0xFFFF) + 1;
    const uint64_t end = std::min({address + recordSize, uint64_t{last} + 1, boundary});
    const auto index = static_cast<size_t>(address - imageBase);
    writer.Record(0x00, static_cast<uint16_t>(address & 0xFFFF),
                  image.subspan(index, static_cast<size_t>(end - address)));
    address = end;
    if (linear && address == boundary && address <= last) {
      upperRecord(static_cast<uint32_t>(address));
    }
  }
  out += ":00000001FF\r\n";
  return out;
}

void WriteHexFile(const std::string& path, std::span<const uint8_t> image, uint32_t imageBase,
                  uint32_t first, uint32_t last) {
  WriteWholeFile(path, FormatHexFile(image, imageBase, first, last));
}

}  // namespace tarvek
