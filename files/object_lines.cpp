/*
 * Splits a whole file's text into lines and hands each line that `skip` does not take to the
 * caller's `parse`, counting every line that answers a status other than 0 and asking the operator
 * about it.
 */
#include "files/object_lines.h"

#include "core/str_printf.h"
#include "files/file_io.h"

namespace tarvek {

ObjectFileResult ReadObjectLines(const std::string& path, Operator& op,
                                 const std::function<bool(std::string_view)>& skip,
                                 const std::function<uint8_t(std::string_view)>& parse) {
  const std::string content = ReadWholeFile(path);
  ObjectFileResult result;
  std::string_view rest = content;
  for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // With no newline left, the rest of the text is the last line; a newline at the very end
    // leaves the rest empty, so no empty line follows it.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (skip(line)) continue;
    const uint8_t status = parse(line);
    if (status == 0) continue;
    ++result.BadLines;
    if (op.AskLineError(StrPrintf("Line %d Data Error : %d.", lineNumber, status)) ==
        LineErrorAnswer::Abort) {
      result.Aborted = true;
      break;
    }
  }
  return result;
}

}  // namespace tarvek
