/*
 * RunTransmitter takes blocks from a TransmitQueue one at a time and writes each in full with
 * WriteBlock. WriteBlock falls back to WaitWritable whenever the driver's buffer is full. Take is
 * where the thread sleeps for work: before it sleeps on an empty queue, it sets SendIdle and calls
 * noticeIdle, which posts NoteTxEmpty at most once per drain. Push, Stop and Restart run on the
 * owner's thread and share the mutex with Take.
 */
#include "serial/transmit_worker.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <span>
#include <utility>

namespace tarvek {

namespace {

enum class WriteResult { Written, Stopped, Failed };

// Waits until the port takes more bytes or the close signal is set.
WriteResult WaitWritable(int fd, int closeSignal) {
  for (;;) {
    pollfd waits[2] = {{fd, POLLOUT, 0}, {closeSignal, POLLIN, 0}};
    // No time-out: only the port or the close signal ends the wait.
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return WriteResult::Failed;
    }
    if (waits[1].revents != 0) return WriteResult::Stopped;
    // A descriptor that is not open counts as stopped, not failed, so no hang-up is posted.
    if ((waits[0].revents & POLLNVAL) != 0) return WriteResult::Stopped;
    if ((waits[0].revents & (POLLHUP | POLLERR)) != 0) return WriteResult::Failed;
    if ((waits[0].revents & POLLOUT) != 0) return WriteResult::Written;
  }
}

WriteResult WriteBlock(int fd, int closeSignal, std::span<const uint8_t> block) {
  while (!block.empty()) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n > 0) {
      block = block.subspan(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated like a full buffer: wait for room, then retry the rest.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      const WriteResult wait = WaitWritable(fd, closeSignal);
      if (wait != WriteResult::Written) return wait;
      continue;
    }
    // EBADF means the descriptor was closed under the thread, so it ends silently.
    return errno == EBADF ? WriteResult::Stopped : WriteResult::Failed;
  }
  return WriteResult::Written;
}

}  // namespace

bool TransmitQueue::Push(std::vector<uint8_t> block) {
  {
    std::lock_guard lock(mutex_);
    // After Stop, blocks are refused until Restart.
    if (stopping_) return false;
    blocks_.push_back(std::move(block));
    // Under the lock, so that the transmit thread cannot find the queue empty and set the flag
    // between the push and this store.
    sendIdle_.store(false);
  }
  changed_.notify_one();
  return true;
}

void TransmitQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Queued blocks are not dropped here. Take returns nothing once stopping_ is set, and Restart
    // clears them.
    stopping_ = true;
  }
  changed_.notify_all();
}

void TransmitQueue::Restart() {
  std::lock_guard lock(mutex_);
  blocks_.clear();
  stopping_ = false;
  // The queue reads idle again with nothing queued, ready for the next open.
  sendIdle_.store(true);
}

template <typename OnDrained>
std::optional<std::vector<uint8_t>> TransmitQueue::Take(OnDrained&& onDrained) {
  std::unique_lock lock(mutex_);
  // Only an empty, running queue waits. A stopped queue falls through to return nothing, even with
  // blocks still queued.
  if (!stopping_ && blocks_.empty()) {
    sendIdle_.store(true);
    // onDrained runs without the lock, so a Push made meanwhile can go ahead; the wait predicate
    // then finds its block at once.
    lock.unlock();
    if (!onDrained()) return std::nullopt;
    lock.lock();
    changed_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
  }
  if (stopping_) return std::nullopt;
  auto block = std::move(blocks_.front());
  blocks_.pop_front();
  return block;
}

void RunTransmitter(int fd, int closeSignal, TransmitQueue& queue, const NotePoster& poster) {
  // True at the start, so the first Take posts NoteTxEmpty.
  bool idleNoticeDue = true;
  bool failed = false;
  const auto noticeIdle = [&] {
    if (!idleNoticeDue) return true;
    idleNoticeDue = false;
    // A failed post makes Take return nothing, and the loop then ends with a hang-up note.
    failed = !poster.Post(NoteTxEmpty);
    return !failed;
  };
  for (;;) {
    auto block = queue.Take(noticeIdle);
    if (!block) break;
    const WriteResult result = WriteBlock(fd, closeSignal, *block);
    if (result == WriteResult::Stopped) break;
    if (result == WriteResult::Failed) {
      failed = true;
      break;
    }
    // Re-armed only after a written block: Push A, A is written, the queue drains, and one
    // NoteTxEmpty is posted; further empty waits post nothing.
    idleNoticeDue = true;
  }
  // Stopped, and Take returning nothing after Stop, leave failed false, so no note is posted.
  if (failed) poster.PostHangup();
  ::tcflush(fd, TCOFLUSH);
  // Set on every exit, so SendIdle reads true even when blocks stay queued after a Stop.
  queue.SetSendIdle();
}

}  // namespace tarvek
