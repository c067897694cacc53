/*
 * RunReceiver loops over ReceiveOnce, which polls the port and the close signal together, makes
 * one read per wake-up, and hands the bytes to the poster. Once each kLineStateInterval it asks
 * the LineStateWatch for changes in the error counters and modem lines. Each pass yields Continue,
 * End or Hangup. Only Hangup posts NoteHangup before the loop ends, and the input queue is flushed
 * on either way out.
 */
#include "serial/receive_worker.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <span>

#include "serial/line_state_watch.h"

namespace tarvek {

namespace {

using Clock = std::chrono::steady_clock;

// How often the line error counters and the modem lines are read where the driver has them.
constexpr auto kLineStateInterval = std::chrono::milliseconds(50);

// Continue keeps looping, End stops without a note, and Hangup stops after NoteHangup.
enum class Step { Continue, End, Hangup };

Step ReadAndDeliver(int fd, short revents, std::array<uint8_t, kReceiveBlockSize>& buffer,
                    const NotePoster& poster) {
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    const auto bytes = std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n));
    // A post that fails ends the thread as a hang-up.
    return poster.PostReceived(bytes) ? Step::Continue : Step::Hangup;
  }
  if (n == 0) return Step::Hangup;  // readable and empty: the device went away
  if (errno == EINTR) return Step::Continue;
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // POLLIN but nothing to read: if poll also reported a hang-up or error the device counts as
    // gone, otherwise poll again.
    return (revents & (POLLHUP | POLLERR)) != 0 ? Step::Hangup : Step::Continue;
  }
  // EBADF means the descriptor is already closed, so the thread ends silently; any other error,
  // such as EIO or ENXIO, ends as a hang-up.
  return errno == EBADF ? Step::End : Step::Hangup;
}

Step ReportLineState(LineStateWatch& watch, const NotePoster& poster) {
  const auto changes = watch.Poll();
  if (changes.lineErrors && !poster.Post(NoteRxError, 0, *changes.lineErrors)) return Step::Hangup;
  if (changes.modemEvent != 0 && !poster.Post(NoteModemState, 0, changes.modemEvent)) {
    return Step::Hangup;
  }
  return Step::Continue;
}

int PollTimeout(const LineStateWatch& watch, Clock::time_point nextLineCheck) {
  // -1 lets poll block without limit when the driver has no line state to watch.
  if (!watch.Watching()) return -1;
  // Rounded up so poll does not return early: 0.4 ms left becomes 1 ms, not 0, which would spin
  // until the check is due.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(nextLineCheck - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Step ReceiveOnce(int fd, int closeSignal, LineStateWatch& watch, Clock::time_point& nextLineCheck,
                 std::array<uint8_t, kReceiveBlockSize>& buffer, const NotePoster& poster) {
  pollfd waits[2] = {{fd, POLLIN, 0}, {closeSignal, POLLIN, 0}};
  if (::poll(waits, 2, PollTimeout(watch, nextLineCheck)) < 0) {
    return errno == EINTR ? Step::Continue : Step::Hangup;
  }
  // The close signal is checked before the port's events, so it wins even when bytes are waiting.
  if (waits[1].revents != 0) return Step::End;
  const short revents = waits[0].revents;
  // POLLNVAL: the descriptor is not open, so the thread ends without a note.
  if ((revents & POLLNVAL) != 0) return Step::End;
  Step step = Step::Continue;
  if ((revents & POLLIN) != 0) {
    step = ReadAndDeliver(fd, revents, buffer, poster);
  } else if ((revents & (POLLHUP | POLLERR)) != 0) {
    step = Step::Hangup;
  }
  if (step == Step::Continue && watch.Watching() && Clock::now() >= nextLineCheck) {
    // The next check counts from now, not from the missed deadline, so checks never pile up after
    // a long read.
    nextLineCheck = Clock::now() + kLineStateInterval;
    step = ReportLineState(watch, poster);
  }
  return step;
}

}  // namespace

void RunReceiver(int fd, int closeSignal, const NotePoster& poster) {
  LineStateWatch watch(fd);
  // The first line check comes one interval after the start.
  auto nextLineCheck = Clock::now() + kLineStateInterval;
  std::array<uint8_t, kReceiveBlockSize> buffer{};
  for (;;) {
    const Step step = ReceiveOnce(fd, closeSignal, watch, nextLineCheck, buffer, poster);
    if (step == Step::Continue) continue;
    if (step == Step::Hangup) poster.PostHangup();
    break;
  }
  ::tcflush(fd, TCIFLUSH);
}

}  // namespace tarvek
