#include "app/window/qt_notification_sink.h"

#include <QMetaObject>

bool QtNotificationSink::Post(std::function<void()> call) {
  QObject* receiver = receiver_.data();
  if (receiver == nullptr) return false;
  {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (wakePosted_) return true;
    wakePosted_ = true;
  }
  return QMetaObject::invokeMethod(
      receiver, [this] { Drain(); }, Qt::QueuedConnection);
}

void QtNotificationSink::Drain() {
  for (;;) {
    std::function<void()> call;
    bool wakeForRest = false;
    {
      const std::lock_guard lock(mutex_);
      wakePosted_ = false;
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
      // The calls already queued behind this one need a wake-up of their own: if this call opens
      // a modal box, nothing new may be posted while it is open (the other units wait for their
      // own replies to be handled), and they would wait for the answer while their time ran out.
      wakeForRest = !calls_.empty();
      wakePosted_ = wakeForRest;
    }
    if (wakeForRest) {
      QObject* receiver = receiver_.data();
      if (receiver != nullptr) {
        QMetaObject::invokeMethod(
            receiver, [this] { Drain(); }, Qt::QueuedConnection);
      }
    }
    call();
  }
}
