#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "serial/comm_notes.h"

namespace tarvek {

// The blocks waiting for a port's transmit thread, and the component's SendIdle flag. Shared by
// the owner's thread, which queues, and the transmit thread, which takes.
class TransmitQueue {
 public:
  // Queues a block and clears SendIdle; false once the queue is stopped.
  bool Push(std::vector<uint8_t> block);

  // Tells the transmit thread to end, with whatever is still queued.
  void Stop();
  // Empties the queue and lets it take blocks again, for the next open.
  void Restart();

  // True when no block is waiting to be written.
  bool SendIdle() const { return sendIdle_.load(); }
  void SetSendIdle() { sendIdle_.store(true); }

 private:
  friend void RunTransmitter(int, int, TransmitQueue&, const NotePoster&);

  // The next block, or nothing once stopped. When the queue is empty it first sets SendIdle and,
  // when `onDrained` is given, runs it with the lock released; a false result from it ends the
  // wait with nothing.
  template <typename OnDrained>
  std::optional<std::vector<uint8_t>> Take(OnDrained&& onDrained);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> blocks_;
  bool stopping_ = false;
  std::atomic<bool> sendIdle_{true};
};

// The body of a port's transmit thread. Writes the queued blocks one after the other, each in full
// (waiting while the driver's buffer is full). Posts NoteTxEmpty when it starts and each time the
// queue drains after a block was written. Ends when the queue is stopped or the close signal is set
// (silently), and after posting NoteHangup when the device fails. Discards unsent output and sets
// SendIdle on the way out.
void RunTransmitter(int fd, int closeSignal, TransmitQueue& queue, const NotePoster& poster);

}  // namespace tarvek
