#pragma once

#include <cstddef>

#include "serial/comm_notes.h"

namespace tarvek {

// The most bytes one read takes, and so the longest block of NoteRxData.
inline constexpr size_t kReceiveBlockSize = 2048;

// The body of a port's receive thread. Waits for bytes, a change of the line state or the close
// signal; hands every read over at once as NoteRxData (a reply must never wait on the host), line
// error counter moves as NoteRxError and carrier or ring changes as NoteModemState. Ends when the
// close signal (an event descriptor that stays readable once written) is set, silently when the
// port descriptor is invalid, and after posting NoteHangup on any other failure: the device gone
// (hang-up, EIO, ENXIO, end of file), a note that cannot be posted. Discards unread input on the
// way out.
void RunReceiver(int fd, int closeSignal, const NotePoster& poster);

}  // namespace tarvek
