#pragma once

#include <string>

namespace tarvek {

// The system's texts are printf formats ("0x%08x", "Line %d Data Error : %d."); keeping them as
// formats lets every message be compared with its published form character for character.
std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvek
