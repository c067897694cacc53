#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serial/port_claims.h"
#include "serial/port_list.h"

namespace tarvek {

// Where the system lists its serial devices and where other programs claim them; tests point
// them at trees of their own.
struct DeviceTree {
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
  PortClaims claims{};
};

// Orders names as a person would: runs of digits by their value, so ttyUSB2 comes before ttyUSB10.
bool NaturalNameLess(std::string_view a, std::string_view b);

// The names of the terminals served by the two USB serial adapter drivers the programmer units
// come with (ftdi_sio, cp210x): the entries of <sysfs>/class/tty whose device/driver is one of
// them, in the order of the USB ports they are plugged into (the natural order of the real path
// behind each one's device link, hub port numbers by value), and by natural name order where
// that path says nothing.
std::vector<std::string> AdapterPortNames(const std::string& sysfsRoot);

// An adapter as the system names it: its terminal ("ttyUSB4") and the stable links to it that
// udev makes, "<dev>/serial/by-path/…" (the USB port it is plugged into) and
// "<dev>/serial/by-id/…" (its own serial number); each empty when there is none.
struct AdapterPort {
  std::string name;
  std::string byPath;
  std::string byId;
};

// Every adapter of AdapterPortNames, in that order (the units' order without a connection file),
// with its stable links.
std::vector<AdapterPort> AdapterPorts(const DeviceTree& tree);

// Fills `box` with the adapter ports that no program holds or has locked, probing each by an
// exclusive open that is closed at once. `unitCount` becomes the number of entries, and the box
// shows the last one, or "无可用的串口" when there is none.
void ListSerialPorts(const DeviceTree& tree, PortList& box, int& unitCount);

}  // namespace tarvek
