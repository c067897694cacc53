#pragma once

#include <functional>

namespace tarvek {

// Where the serial workers send their notifications: each call posted here runs later on the
// owner's thread (the thread that owns the serial components and handles their events), after
// every call posted before it. The window posts queued calls to a QObject of the GUI thread; tests
// and the command-line companion use QueuedNotificationSink and pump it.
class NotificationSink {
 public:
  virtual ~NotificationSink() = default;

  // Safe from any thread; never blocks for long and never runs `call` itself. False when the call
  // cannot be taken, in which case it is dropped.
  virtual bool Post(std::function<void()> call) = 0;
};

}  // namespace tarvek
