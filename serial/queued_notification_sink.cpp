/*
 * Post appends calls to a mutex-guarded deque and wakes every waiter on the condition variable.
 * Pump drains the queue on the caller's thread one call at a time, so calls posted during a pump
 * run in that same pump. WaitAndPump and WaitForPending sleep on that condition variable, which
 * every Post notifies.
 */
#include "serial/queued_notification_sink.h"

#include <utility>

namespace tarvek {

bool QueuedNotificationSink::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // notify_all, because a WaitAndPump and a WaitForPending may be waiting at the same time.
  posted_.notify_all();
  return true;
}

size_t QueuedNotificationSink::Pump() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (calls_.empty()) return ran;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // Run outside the lock: an event handler may post, open or close ports.
    call();
    ++ran;
  }
}

size_t QueuedNotificationSink::WaitAndPump(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The wait's result is ignored: after a time-out, Pump finds the queue empty and returns 0.
    posted_.wait_for(lock, timeout, [this] { return !calls_.empty(); });
  }
  return Pump();
}

bool QueuedNotificationSink::WaitForPending(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

size_t QueuedNotificationSink::Pending() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace tarvek
