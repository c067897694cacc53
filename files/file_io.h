#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvek {

// Whole-file input and output for the object and project files. Every failure throws FileError
// naming the file.
std::string ReadWholeFile(const std::string& path);

// A regular file of at most `maxSize` bytes, read whole; nothing when the path names anything
// else (a folder, a device, a pipe) or a longer file. Decided before a byte is read, and opened so
// that a pipe without a writer never blocks; throws FileError when it cannot be opened or read.
std::optional<std::string> ReadRegularFile(const std::string& path, uint64_t maxSize);

// Writes through a temporary file in the same folder that replaces `path` only once every byte is
// on disk, so a failed save never leaves a truncated file in place of a good one.
void WriteWholeFile(const std::string& path, std::string_view content);

// The size of a regular file, throwing FileError when it cannot be examined.
uint64_t FileSize(const std::string& path);

// The file name without its folder, and its extension in upper case (".HEX"; empty if none).
std::string FileNameOf(std::string_view path);
std::string UpperExtensionOf(std::string_view path);

}  // namespace tarvek
