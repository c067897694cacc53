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
    {
      const std::lock_guard lock(mutex_);
      wakePosted_ = false;
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}
