#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvek {

struct BinReadResult {
  uint64_t FileLength = 0;  // the whole file, whether or not it fitted
  uint32_t BytesRead = 0;
  uint32_t Sum = 0;  // byte sum of what was read
};

// Reads at most min(limit, destination size) bytes of a binary file into `destination`.
// Throws FileError when the file cannot be read.
BinReadResult ReadBinFile(const std::string& path, std::span<uint8_t> destination, uint32_t limit);

// Writes image bytes first..last (indices, inclusive); an empty file when last < first.
void WriteBinFile(const std::string& path, std::span<const uint8_t> image, uint32_t first,
                  uint32_t last);

}  // namespace tarvek
