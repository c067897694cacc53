#pragma once

#include "serial/connection_settings.h"
#include "serial/unit_ports.h"

namespace tarvek {

// The search for programmer units, as steps of the 10 ms tick: the window's search gives the units
// 50 ms after their ports open and then 50 ms more before each unit's probe, and that wait must not
// stop the thread that draws the window and handles the other units' replies.
class DeviceSearch {
 public:
  // Ticks of 10 ms between the opening of the ports and the first probe, and between probes.
  static constexpr int kPauseTicks = 5;

  // Opens the port of every listed unit (entry i for unit i, up to UnitCount) and schedules each
  // unit's search probe; the answers arrive later through the receive events, where the reply
  // dispatcher connects the units that are programmers. ECommsError of a port that does not open
  // ends the search there: the later ports are not opened and no probe is sent.
  void SearchDevices(UnitPorts& ports);

  // The find button ("查找并连接设备"), also run by the start-up timer: closes every port, marks
  // every unit neither connected nor busy, reloads the connection settings and searches.
  void BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources);

  // One 10 ms tick: sends the probes that are due.
  void Tick(UnitPorts& ports);

  // Probes are still to be sent.
  bool Probing() const { return nextUnit_ < unitCount_; }
  // Ticks since the last probe went out (or since the search started without probes).
  int TicksSinceLastProbe() const { return idleTicks_; }

 private:
  int unitCount_ = 0;
  int nextUnit_ = 0;
  int ticksToNextProbe_ = 0;
  int idleTicks_ = 0;
};

}  // namespace tarvek
