#pragma once

#include <QObject>
#include <QPointer>

#include "serial/notification_sink.h"

// The serial workers' notifications as queued calls to a QObject of the GUI thread: Qt keeps the
// order of queued calls per receiver, and the GUI thread runs them from its event loop (also
// inside a modal box's), so nothing polls.
class QtNotificationSink : public tarvek::NotificationSink {
 public:
  explicit QtNotificationSink(QObject* receiver) : receiver_(receiver) {}
  bool Post(std::function<void()> call) override;

 private:
  QPointer<QObject> receiver_;
};
