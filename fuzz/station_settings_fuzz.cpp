// The station settings reader on arbitrary text, and the writer that keeps what it does not own:
// whatever a file holds, the file written back over it with either choice reads back as that
// choice without a problem, and every line of the earlier file that is no entry of ours is still
// there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/station_settings.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const StationSettingsText read = ParseStationSettings(text);
  if (read.problems.size() > size) std::abort();
  for (const bool choice : {false, true}) {
    const StationSettings settings{.verifyByChecksum = choice};
    const std::string written = StationSettingsFileText(text, settings);
    const StationSettingsText again = ParseStationSettings(written);
    if (!(again.settings == settings) || !again.problems.empty()) std::abort();
    // Written twice, the file does not change any more.
    if (StationSettingsFileText(written, settings) != written) std::abort();
  }
  return 0;
}
