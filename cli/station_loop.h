#pragma once

#include <chrono>
#include <functional>

#include "serial/queued_notification_sink.h"
#include "station/station.h"

namespace tarvek::cli {

// The companion's event loop around the station: what the window's event loop and timers do, on
// one thread: the ports' notifications as they are posted, and the station's tick every 10 ms.
class StationLoop {
 public:
  StationLoop(Station& station, QueuedNotificationSink& sink) : station_(station), sink_(sink) {}

  // Called on every tick, after the station's.
  void OnTick(std::function<void()> call) { onTick_ = std::move(call); }

  // Runs the notifications and the ticks until `done` holds or `limit` has passed; returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Lets everything queued for the ports be written (bounded), then runs `lineTime` more: closing
  // a port purges what the line has not carried yet.
  void FlushOutput(std::chrono::milliseconds lineTime);

 private:
  Station& station_;
  QueuedNotificationSink& sink_;
  std::function<void()> onTick_;
  std::chrono::steady_clock::time_point nextTick_ = std::chrono::steady_clock::now();
};

}  // namespace tarvek::cli
