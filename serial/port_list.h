#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "link/unit_link.h"

namespace tarvek {

class TComm;

// The units' components by unit index (SPComm1 to SPComm10), lent by their owner.
using CommTable = std::array<TComm*, kMaxUnits>;

// Texts the unit list shows when it holds no port.
inline constexpr const char* kNoSerialPortText = "无可用的串口";
inline constexpr const char* kConnectDeviceText = "请连接设备......";

// The unit list (ComboBoxCOM) as plain state: entry k is the port of unit k. The window mirrors it
// in its box.
struct PortList {
  std::vector<std::string> entries;
  // What the box shows: one of the entries, or a prompt.
  std::string text;

  void Clear() {
    entries.clear();
    text.clear();
  }
  void Append(std::string name) { entries.push_back(std::move(name)); }
  void ShowLast() { text = entries.empty() ? std::string() : entries.back(); }
};

}  // namespace tarvek
