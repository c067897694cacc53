#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "serial/notification_sink.h"

namespace tarvek {

// A notification sink for programs without an event loop of their own: calls wait in a queue
// until the owner's thread pumps them.
class QueuedNotificationSink : public NotificationSink {
 public:
  bool Post(std::function<void()> call) override;

  // Runs the queued calls in order on the calling thread until the queue is empty, calls posted
  // meanwhile included; returns how many ran. A call that throws leaves the calls behind it
  // queued.
  size_t Pump();

  // Waits up to `timeout` until at least one call is queued, then pumps.
  size_t WaitAndPump(std::chrono::milliseconds timeout);

  // Waits up to `timeout` until at least `count` calls are queued, without running them.
  bool WaitForPending(size_t count, std::chrono::milliseconds timeout);

  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace tarvek
