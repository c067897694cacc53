// The connection settings reader on arbitrary text: whatever the file says, no more than ten
// units' components are named, each with a name the file holds, the unit list shows one of its
// entries, and UnitCount is the number of entries. A TOTDEV value that is no integer stops the
// reading with the conversion error, as in the window.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/typed_number.h"
#include "serial/comm.h"
#include "serial/connection_file.h"
#include "serial/queued_notification_sink.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QueuedNotificationSink sink;
  static std::array<std::unique_ptr<TComm>, kMaxUnits> owned = [] {
    std::array<std::unique_ptr<TComm>, kMaxUnits> comms;
    for (auto& comm : comms) comm = std::make_unique<TComm>(sink);
    return comms;
  }();
  CommTable comms{};
  for (size_t i = 0; i < owned.size(); ++i) {
    owned[i]->SetCommName("COM2");
    comms[i] = owned[i].get();
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PortList box;
  int unitCount = 1;
  try {
    ReadConnectionText(text, box, unitCount, comms);
  } catch (const IntegerConversionError&) {
    return 0;
  }
  if (unitCount != static_cast<int>(box.entries.size())) std::abort();
  if (box.entries.empty() != box.text.empty()) std::abort();
  if (!box.entries.empty() && box.text != box.entries.back()) std::abort();
  for (const auto& entry : box.entries) {
    if (entry.empty() || entry.size() > size) std::abort();
  }
  for (const auto& comm : owned) {
    const std::string& name = comm->CommName();
    if (name != "COM2" &&
        std::find(box.entries.begin(), box.entries.end(), name) == box.entries.end()) {
      std::abort();
    }
  }
  return 0;
}
