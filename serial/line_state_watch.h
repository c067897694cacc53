#pragma once

#include <linux/serial.h>

#include <cstdint>
#include <optional>

namespace tarvek {

// The line error flags for the error counters that moved between two readings (0 when none did).
uint32_t LineErrorFlags(const serial_icounter_struct& before, const serial_icounter_struct& after);

// The modem event value for a change of the modem status lines (TIOCM_ bits): carrier detect
// changed, ring indicator came on.
uint32_t ModemEventValue(int before, int after);

// Watches a port's line error counters and modem status lines by reading them again and again; the
// drivers that count line errors do not all report a change by themselves, and a wait for one could
// not be woken for shutdown. A driver without counters or modem lines (a pseudo-terminal) is not
// watched, which is not an error.
class LineStateWatch {
 public:
  // Takes the first readings.
  explicit LineStateWatch(int fd);

  // Either the counters or the modem lines can be read.
  bool Watching() const { return countersReadable_ || modemLinesReadable_; }

  struct Changes {
    // Set when a line error counter moved: the flags of what moved.
    std::optional<uint32_t> lineErrors;
    // Non-zero when the carrier or ring lines changed.
    uint32_t modemEvent = 0;
  };
  // Reads again and reports what changed since the previous reading. A reading that fails stops
  // that part of the watch; a port that is gone shows on its next read.
  Changes Poll();

 private:
  int fd_;
  bool countersReadable_ = false;
  bool modemLinesReadable_ = false;
  serial_icounter_struct counters_{};
  int modemLines_ = 0;
};

}  // namespace tarvek
