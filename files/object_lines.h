#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/operator.h"

namespace tarvek {

// What reading one object file gave: the range of addresses its records covered, the byte sum of
// their data, and how it ended.
// The range of addresses a file's records covered and the byte sum of their data.
struct RecordTotals {
  uint32_t Lowest = 0xFFFFFFFF;
  uint32_t Highest = 0;
  uint32_t DataSum = 0;
};

struct ObjectFileResult : RecordTotals {
  int BadLines = 0;      // lines answered with a status other than 0
  bool Aborted = false;  // the operator chose Abort on a bad line
};

// Reads a text file line by line (LF or CR LF), numbering lines from 1, and hands each line to
// `parse` unless `skip` says otherwise. A status other than 0 asks the operator "Line %d Data
// Error : %d."; Abort stops reading. Throws FileError when the file cannot be read.
ObjectFileResult ReadObjectLines(const std::string& path, Operator& op,
                                 const std::function<bool(std::string_view)>& skip,
                                 const std::function<uint8_t(std::string_view)>& parse);

}  // namespace tarvek
