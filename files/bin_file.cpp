/*
 * Loads a binary object file into a caller's buffer, reporting the file's full length beside the
 * part that fitted and its sum. Also saves an inclusive index range of an image as a raw file.
 */
#include "files/bin_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/checksums.h"
#include "files/file_io.h"

namespace tarvek {

BinReadResult ReadBinFile(const std::string& path, std::span<uint8_t> destination, uint32_t limit) {
  const std::string content = ReadWholeFile(path);
  BinReadResult result;
  result.FileLength = content.size();
  // A 300-kilobyte file with limit 0x20000 copies 131072 bytes. Destination bytes past the count
  // keep whatever they held.
  const size_t count = std::min({content.size(), size_t{limit}, destination.size()});
  std::memcpy(destination.data(), content.data(), count);
  result.BytesRead = static_cast<uint32_t>(count);
  // Skipped when nothing was copied, where count - 1 would wrap.
  if (count > 0) result.Sum = Acc32(destination, 0, static_cast<uint32_t>(count - 1));
  return result;
}

void WriteBinFile(const std::string& path, std::span<const uint8_t> image, uint32_t first,
                  uint32_t last) {
  if (last < first) {
    WriteWholeFile(path, {});
    return;
  }
  // Thrown before anything is written, so an existing file at path stays as it was.
  if (last >= image.size())
    throw std::invalid_argument("binary output range lies outside the image");
  const auto bytes = image.subspan(first, size_t{last} - first + 1);
  WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tarvek
