#pragma once

#include "serial/connection_settings.h"
#include "serial/unit_ports.h"

namespace tarvek {

// Opens the port of every listed unit (entry i for unit i, up to UnitCount) and sends each the
// search probe; the answers arrive later through the receive events, where the reply dispatcher
// connects the units that are programmers. ECommsError of a port that does not open ends the
// search there: the later ports are not opened and no probe is sent. Blocks the owner's thread for
// 50 ms plus 50 ms per unit, giving the units time after their ports open.
void SearchDevices(UnitPorts& ports);

// The find button ("查找并连接设备"), also run by the start-up timer: closes every port, marks
// every unit neither connected nor busy, reloads the connection settings and searches.
void BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources);

}  // namespace tarvek
