#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>

#include "serial/notification_sink.h"

// The serial workers' notifications, run on the GUI thread from its event loop (also inside a
// modal box's), so nothing polls. The calls wait in one queue of their own, in the order they
// were posted; the GUI thread is woken by one queued call to `receiver` for a whole burst rather
// than one per notification, which keeps twenty workers off Qt's event lock.
class QtNotificationSink : public tarvek::NotificationSink {
 public:
  explicit QtNotificationSink(QObject* receiver) : receiver_(receiver) {}
  bool Post(std::function<void()> call) override;

 private:
  // Runs the queued calls in order. Before each call the wake-up is re-armed: a call that opens a
  // modal box runs a nested event loop, which must go on draining the calls behind it.
  void Drain();

  QPointer<QObject> receiver_;
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  bool wakePosted_ = false;
};
