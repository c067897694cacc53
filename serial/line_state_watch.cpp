/*
 * Turns repeated readings of a port's error counters and modem lines into change reports. Each
 * Poll compares the new readings with those stored in the watch and then stores the new ones, so
 * each counter step or line change is reported by one Poll only.
 */
#include "serial/line_state_watch.h"

#include <sys/ioctl.h>

#include "serial/comm_types.h"

namespace tarvek {

uint32_t LineErrorFlags(const serial_icounter_struct& before, const serial_icounter_struct& after) {
  uint32_t flags = 0;
  // Counters are compared for inequality rather than growth, so a counter that wrapped or was
  // reset still reports a change.
  if (after.buf_overrun != before.buf_overrun) flags |= kLineErrorRxOver;
  if (after.overrun != before.overrun) flags |= kLineErrorOverrun;
  if (after.parity != before.parity) flags |= kLineErrorRxParity;
  if (after.frame != before.frame) flags |= kLineErrorFrame;
  if (after.brk != before.brk) flags |= kLineErrorBreak;
  return flags;
}

uint32_t ModemEventValue(int before, int after) {
  uint32_t event = 0;
  // Carrier is reported on either edge, because of the XOR of the two readings; ring is reported
  // only on a 0-to-1 edge.
  if (((before ^ after) & TIOCM_CAR) != 0) event |= kModemEventCarrier;
  if ((after & TIOCM_RNG) != 0 && (before & TIOCM_RNG) == 0) event |= kModemEventRing;
  return event;
}

LineStateWatch::LineStateWatch(int fd) : fd_(fd) {
  countersReadable_ = ::ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
  modemLinesReadable_ = ::ioctl(fd_, TIOCMGET, &modemLines_) == 0;
}

LineStateWatch::Changes LineStateWatch::Poll() {
  Changes changes;
  if (countersReadable_) {
    serial_icounter_struct now{};
    countersReadable_ = ::ioctl(fd_, TIOCGICOUNT, &now) == 0;
    if (countersReadable_) {
      const uint32_t flags = LineErrorFlags(counters_, now);
      // lineErrors stays empty when nothing moved, while modemEvent is 0 in that case.
      if (flags != 0) changes.lineErrors = flags;
      counters_ = now;
    }
  }
  if (modemLinesReadable_) {
    int now = 0;
    modemLinesReadable_ = ::ioctl(fd_, TIOCMGET, &now) == 0;
    if (modemLinesReadable_) {
      changes.modemEvent = ModemEventValue(modemLines_, now);
      modemLines_ = now;
    }
  }
  return changes;
}

}  // namespace tarvek
