/*
 * Reads a connection text. After its first line, it looks for the exact "[Connection]" line and
 * reads every later line as a setting. Each DEVk=name line gives unit k's component its port name
 * and adds the name to the list box. The unit count ends as the number of list entries, whatever
 * TOTDEV said, or 0 when the list is empty.
 */
#include "serial/connection_file.h"

#include <cctype>
#include <vector>

#include "core/typed_number.h"
#include "files/file_io.h"
#include "serial/comm.h"

namespace tarvek {

namespace {

constexpr std::string_view kSectionLine = "[Connection]";

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  // Casting to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Lines ended by LF or CR LF, as an editor on either system writes them.
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A trailing newline yields no empty last line, but a blank line between two others yields an
    // empty one.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The unit number of "DEVk..." or "DEVkk...", 0 when there is none in 1..10.
int DevUnitNumber(std::string_view upper) {
  if (upper.size() < 4 || !IsDigit(upper[3])) return 0;
  int unit = upper[3] - '0';
  // Only two digits are read, so "DEV123" gives 12, like "DEV12"; the range check then decides.
  if (upper.size() > 4 && IsDigit(upper[4])) unit = unit * 10 + (upper[4] - '0');
  return unit >= 1 && unit <= kMaxUnits ? unit : 0;
}

void ReadSettingLine(std::string_view line, PortList& box, int& unitCount, const CommTable& comms) {
  const std::string upper = AsciiUpper(line);
  if (upper.starts_with("TOTDEV")) {
    const size_t equals = upper.find('=');
    if (equals == std::string::npos) return;
    const std::string_view text = std::string_view(upper).substr(equals + 1);
    const auto value = ParseTypedInteger(text);
    // A TOTDEV line without '=' is ignored, but a value that is not an integer aborts the whole
    // read.
    if (!value) throw IntegerConversionError(NotAnIntegerText(text));
    unitCount = static_cast<int>(*value);
    return;
  }
  if (upper.starts_with("DEV")) {
    const int unit = DevUnitNumber(upper);
    std::string name = PortNameOfLine(line);
    if (unit == 0 || name.empty()) return;
    // A unit whose table entry is null still has its name added to the list.
    if (TComm* comm = comms[unit - 1]) comm->SetCommName(name);
    box.Append(std::move(name));
  }
}

}  // namespace

std::string PortNameOfLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  const std::string_view name = TrimBlanks(line.substr(equals + 1));
  // A name beginning with COM in any case is upper-cased whole, so " com3 " becomes "COM3". Any
  // other name, such as a device path, keeps its case.
  if (AsciiUpper(name.substr(0, 3)) == "COM") return AsciiUpper(name);
  return std::string(name);
}

void ReadConnectionFile(const std::string& path, PortList& box, int& unitCount,
                        const CommTable& comms) {
  ReadConnectionText(ReadWholeFile(path), box, unitCount, comms);
}

void ReadConnectionText(std::string_view content, PortList& box, int& unitCount,
                        const CommTable& comms) {
  const auto lines = SplitLines(content);
  // The first line is the file's own section line and is skipped unread.
  size_t at = 1;
  while (at < lines.size() && lines[at] != kSectionLine) ++at;
  for (++at; at < lines.size(); ++at) ReadSettingLine(lines[at], box, unitCount, comms);

  if (box.entries.empty()) {
    unitCount = 0;
  } else {
    unitCount = static_cast<int>(box.entries.size());
    box.ShowLast();
  }
}

}  // namespace tarvek
