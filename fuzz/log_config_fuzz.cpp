// The log configuration reader on arbitrary text. Whatever it takes from a file must survive the
// dialog's next close: the file written from it reads back as the same configuration (the system's
// file keeps no mode and no name, so those come back as they were before the reading).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "station/log_config.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LogConfig read;
  ReadLogConfigText(text, read);
  if (read.EditLogName.size() > size && read.EditLogName != kDefaultCustomerLogName) std::abort();
  if (read.EditLogName.find('\n') != std::string::npos) std::abort();

  const std::string written = LogConfigText(read);
  LogConfig again;
  ReadLogConfigText(written, again);
  LogConfig expected = read;
  if (read.RadioGrpCreat == LogCreation::System) {
    expected.RadioGrpMod = LogConfig{}.RadioGrpMod;
    expected.EditLogName = LogConfig{}.EditLogName;
  }
  if (!(again == expected)) std::abort();
  return 0;
}
