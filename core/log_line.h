#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tarvek {

// The lines of the information log, the same in the window and on a terminal:
//   window line "> HH:MM:SS text", unit line "> HH:MM:SS Cn : text" (n counted from 1),
//   and the blank line, which an empty text stands for.
std::string WindowLogLine(const std::tm& time, std::string_view text);
std::string UnitLogLine(const std::tm& time, int unit, std::string_view text);

}  // namespace tarvek
