/*
 * Formats the information log's lines, putting a stamp of the given local time in front of the
 * text.
 */
#include "core/log_line.h"

#include "core/str_printf.h"

namespace tarvek {

namespace {

std::string Stamp(const std::tm& time) {
  return StrPrintf("> %02d:%02d:%02d ", time.tm_hour, time.tm_min, time.tm_sec);
}

}  // namespace

std::string WindowLogLine(const std::tm& time, std::string_view text) {
  // An empty text yields an empty string with no stamp, which is the log's blank line.
  if (text.empty()) return {};
  return Stamp(time) + std::string(text);
}

std::string UnitLogLine(const std::tm& time, int unit, std::string_view text) {
  return Stamp(time) + "C" + std::to_string(unit + 1) + " : " + std::string(text);
}

}  // namespace tarvek
