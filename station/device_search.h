#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serial/connection_settings.h"
#include "serial/unit_ports.h"

namespace tarvek {

// The device panel while a search opens the ports.
inline constexpr const char* kSearchingDevicesText = "Searching Devices............";

// The search for programmer units, as steps of the 10 ms tick: the window's search gives the units
// 50 ms after their ports open and then 50 ms more before each unit's probe, and that wait must not
// stop the thread that draws the window and handles the other units' replies.
class DeviceSearch {
 public:
  // Ticks of 10 ms between the opening of the ports and the first probe, and between probes.
  static constexpr int kPauseTicks = 5;
  // A unit restarting after its firmware upgrade is deaf for a while, longer on some units than
  // the pause before the search: it is asked again every kRetryTicks, until it answers or
  // kRetryWindowTicks have passed since the search began.
  static constexpr int kRetryTicks = 50;
  static constexpr int kRetryWindowTicks = 500;
  // How long the answers to the last probes are waited for before the search counts as ended
  // (it ends earlier once every open port has a connected unit).
  static constexpr int kAnswerTicks = 50;

  // A listed port that did not open.
  struct OpenFailure {
    int unit = 0;
    std::string port;
    std::string message;  // the serial component's text ("Error opening serial port:…")
    std::string reason;
  };

  // Opens the port of every listed unit (entry i for unit i, up to UnitCount) and schedules each
  // unit's search probe; the answers arrive later through the receive events, where the reply
  // dispatcher connects the units that are programmers. A port that does not open is reported in
  // the log under its unit and kept in OpenFailures(); the search goes on with the next one.
  void SearchDevices(UnitPorts& ports);

  // The find button ("查找并连接设备"), also run by the start-up timer: closes every port, marks
  // every unit neither connected nor busy, reloads the connection settings and searches.
  void BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources);

  // One 10 ms tick: sends the probes that are due, and ends the search once they are answered.
  void Tick(UnitPorts& ports);

  // Probes are still to be sent: the search's own, or again to upgraded units that have not
  // answered yet.
  bool Probing() const { return nextUnit_ < unitCount_ || retryTicksLeft_ > 0; }
  // Ticks since the last probe went out (or since the search started without probes).
  int TicksSinceLastProbe() const { return idleTicks_; }
  // A search has begun and not yet ended.
  bool Searching() const { return searching_; }
  // True once at the first call after a search ended.
  bool TakeEnded() { return std::exchange(ended_, false); }
  // The ports of the last search that did not open.
  const std::vector<OpenFailure>& OpenFailures() const { return openFailures_; }

 private:
  void OpenUnitPort(UnitPorts& ports, int unit, const std::string& portName,
                    const std::shared_ptr<const TerminalHolders>& holders);
  // Asks the upgraded units that have not answered again; false when there are none.
  bool RetryUpgradedUnits(UnitPorts& ports);
  bool EveryOpenPortConnected(UnitPorts& ports) const;

  int unitCount_ = 0;
  int nextUnit_ = 0;
  int ticksToNextProbe_ = 0;
  int idleTicks_ = 0;
  int retryTicksLeft_ = 0;
  bool searching_ = false;
  bool ended_ = false;
  std::vector<OpenFailure> openFailures_;
};

}  // namespace tarvek
