#include "app/window/qt_notification_sink.h"

#include <QMetaObject>

bool QtNotificationSink::Post(std::function<void()> call) {
  QObject* receiver = receiver_.data();
  if (receiver == nullptr) return false;
  return QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}
