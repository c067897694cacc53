// The serial port component on POSIX terminals.
//
// The component's design is stated in terms of the Win32 serial functions; this is how each of
// them stands here, with the behaviour kept:
//
//   CreateFileA (exclusive, overlapped)  open(O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC) of "/dev/NAME"
//                                        (or NAME when it is a path), then a non-blocking
//                                        flock(LOCK_EX) and TIOCEXCL: no other program, and no
//                                        other component of this one, shares the port. A port
//                                        held elsewhere fails like a missing one.
//   GetFileType                          fstat and S_ISCHR.
//   SetupComm (4096-byte queues)         the kernel sizes its own queues; the check that the
//                                        device is a terminal at all (tcgetattr) takes this
//                                        step's place and its error text.
//   PurgeComm                            tcflush: both directions after the open, input when the
//                                        receive thread ends, output when the transmit thread
//                                        ends, both before the close (a close then never waits
//                                        for output to drain).
//   GetCommState / SetCommState          tcgetattr / tcsetattr in raw mode (line_settings.cpp),
//                                        the speed by cfsetspeed, read back afterwards; DTR and
//                                        RTS by TIOCMBIS / TIOCMBIC, since an open raises both.
//   GetCommTimeouts / SetCommTimeouts    no counterpart. The read interval only bounded how long
//                                        a reply could wait on the host; the receive thread hands
//                                        every read over at once, which is within any interval,
//                                        and no total time-out is in use. The five values are
//                                        kept as published properties.
//   SetCommMask / WaitCommEvent          line errors: TIOCGICOUNT counter deltas; carrier and
//                                        ring: TIOCMGET; both read every 50 ms by the receive
//                                        thread where the driver has them (a wait on them could
//                                        not be woken for shutdown). A pseudo-terminal has
//                                        neither, which is not an error.
//   ClearCommError                       the counter deltas, as the same error flags.
//   ReadFile / WriteFile / overlapped    non-blocking read and write; poll on the port and the
//   completion                           close signal. Reads take up to 2048 bytes; writes go on
//                                        until the whole block is out.
//   ERROR_INVALID_HANDLE                 EBADF / POLLNVAL: the worker ends silently.
//   other failures                       POLLHUP, POLLERR, EIO, ENXIO, a readable port that reads
//                                        empty (an adapter unplugged, the other side of a
//                                        pseudo-terminal closed): NoteHangup, and the worker ends.
//   CreateEventA (CloseSignal)           an eventfd, written once to stop both workers; it stays
//                                        readable, like a manual-reset event.
//   PostThreadMessageA / PeekMessageA    TransmitQueue: a mutex and a condition variable.
//   PostMessageA to the main window      NotificationSink::Post; the owner's thread runs the
//                                        notes in order and turns each into its event.
//   LocalAlloc / LocalFree               blocks are vectors owned by the note or the queue.
//   CloseHandle                          close, only after both workers are joined.
//   thread priorities                    left at the default: raising them needs privileges, and
//                                        a blocked poll with immediate delivery does not depend
//                                        on them.
//
// Linux extras: the driver is asked for low latency (ASYNC_LOW_LATENCY), which USB adapters need
// so that the tail of a reply is not held back for their 16 ms latency timer.

#include "serial/comm.h"

#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "core/str_printf.h"
#include "serial/receive_worker.h"

namespace tarvek {

TComm::TComm(NotificationSink& sink)
    : sink_(sink), notifyTarget_(std::make_shared<NotifyTarget>([this](Notification& note) {
        HandleNotification(note);
      })) {}

TComm::~TComm() {
  ClosePort();
}

void TComm::OpenPort() {
  OpenPort(nullptr);
}

void TComm::OpenPort(std::shared_ptr<const TerminalHolders> holders) {
  if (IsOpen()) throw ECommsError(kCommsAlreadyOpen);

  PortClaims claims = claims_;
  claims.holders = std::move(holders);
  PortOpenFailure failure = PortOpenFailure::None;
  std::string reason;
  PortHandle port = OpenPortExclusive(DevicePath(commName_), failure, claims, &reason);
  switch (failure) {
    case PortOpenFailure::None:
      break;
    case PortOpenFailure::CannotOpen:
      throw ECommsError(StrPrintf(kCommsOpenFailed, commName_.c_str()), reason);
    case PortOpenFailure::NotCharDevice:
      throw ECommsError(kCommsNotCommHandle, reason);
    case PortOpenFailure::NotTerminal:
      throw ECommsError(kCommsSetupFailed, reason);
  }
  RequestLowLatency(port.fd());

  port_ = std::move(port);
  ::tcflush(port_.fd(), TCIOFLUSH);
  transmitQueue_.Restart();
  // A setting the driver refuses leaves the port usable at what it has; the owner finds out from
  // the traffic, as ever.
  ApplyLineSettings(port_.fd(), line_);

  closeSignal_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (closeSignal_ < 0) {
    port_.Close();
    throw ECommsError(kCommsEventFailed);
  }
  StartWorkers();
}

void TComm::StartWorkers() {
  ++session_;
  const NotePoster poster(sink_, notifyTarget_, session_);
  try {
    receiveThread_ = std::thread(RunReceiver, port_.fd(), closeSignal_, poster);
  } catch (const std::system_error&) {
    ::close(std::exchange(closeSignal_, -1));
    port_.Close();
    throw ECommsError(kCommsReadThreadFailed);
  }
  try {
    transmitThread_ =
        std::thread(RunTransmitter, port_.fd(), closeSignal_, std::ref(transmitQueue_), poster);
  } catch (const std::system_error&) {
    StopWorkers();
    ::close(std::exchange(closeSignal_, -1));
    port_.Close();
    throw ECommsError(kCommsWriteThreadFailed);
  }
}

void TComm::StopWorkers() {
  ::eventfd_write(closeSignal_, 1);
  transmitQueue_.Stop();
  if (receiveThread_.joinable()) receiveThread_.join();
  if (transmitThread_.joinable()) transmitThread_.join();
}

void TComm::ClosePort() {
  if (!IsOpen()) return;
  StopWorkers();
  // Only now, with nobody polling them, may the descriptors go.
  ::tcflush(port_.fd(), TCIOFLUSH);
  ::close(std::exchange(closeSignal_, -1));
  port_.Close();
  transmitQueue_.SetSendIdle();
}

bool TComm::SendData(const uint8_t* Buffer, uint16_t BufferLength) {
  if (!IsOpen() || BufferLength == 0 || Buffer == nullptr) return false;
  return transmitQueue_.Push(std::vector<uint8_t>(Buffer, Buffer + BufferLength));
}

void TComm::HandleNotification(Notification& note) {
  // A note of an earlier open is stale: its port was closed since (typically by the hang-up
  // handler), and a second hang-up or old bytes must not reach the port opened after it.
  if (!IsOpen() || note.session != session_) return;
  switch (note.code) {
    case NoteRxData:
      if (OnReceiveData) {
        OnReceiveData(*this, note.block.data(), static_cast<uint16_t>(note.param1 & 0xFFFF));
      }
      break;
    case NoteRxError:
      if (OnReceiveError) OnReceiveError(*this, note.param2);
      break;
    case NoteHangup:
      if (OnRequestHangup) OnRequestHangup(*this);
      break;
    case NoteModemState:
      if (OnModemStateChange) OnModemStateChange(*this, note.param2);
      break;
    case NoteTxEmpty:
      if (OnSendDataEmpty) OnSendDataEmpty(*this);
      break;
    default:
      break;
  }
}

}  // namespace tarvek
