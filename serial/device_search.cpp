/*
 * Runs a device search. Each listed unit's port is closed and reopened with an emptied receive
 * buffer, a short timeout and its connected mark cleared. After a pause, each port that opened is
 * sent the search probe. BitBtnFindDevClick first resets every unit and rebuilds the list, so the
 * search never works from a previous list.
 */
#include "serial/device_search.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/str_printf.h"
#include "link/commands.h"
#include "link/receive_path.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

constexpr auto kSearchPause = std::chrono::milliseconds(50);
constexpr int16_t kSearchTimeout = 300;

void OpenUnitPort(UnitPorts& ports, int unit, const std::string& portName) {
  const OperationContext& ctx = ports.Context();
  TComm& comm = ports.Comm(unit);
  comm.ClosePort();
  ResetReceiveBuffer(ctx.link, unit);
  // The unit counts as unconnected from here on, whatever it was before, until a reply to the
  // probe connects it again.
  ctx.link.UnitTimeout[unit] = kSearchTimeout;
  ctx.link.UnitConnected[unit] = 0;
  SetGaugeProgress(ctx, 0, unit);
  ctx.op.ShowDeviceInfo("Searching Devices............");
  ctx.op.Log(StrPrintf("查找设备%d在%s............", unit + 1, portName.c_str()));
  comm.SetCommName(portName);
  comm.OpenPort();
}

}  // namespace

void SearchDevices(UnitPorts& ports) {
  const OperationContext& ctx = ports.Context();
  const PortList& box = ports.Box();
  if (box.entries.empty()) return;
  // The count is clamped so it cannot index past the unit tables; the opening loop also stops at
  // the end of the list, so units without an entry stay closed.
  const int unitCount = std::clamp(ctx.link.UnitCount, 0, kMaxUnits);

  ctx.units.FoundCount = 0;
  for (int unit = 0; unit < unitCount && static_cast<size_t>(unit) < box.entries.size(); ++unit) {
    OpenUnitPort(ports, unit, box.entries[unit]);
  }
  std::this_thread::sleep_for(kSearchPause);
  // This loop covers every unit up to the count, listed or not; IsOpen skips the ports that were
  // not opened.
  for (int unit = 0; unit < unitCount; ++unit) {
    std::this_thread::sleep_for(kSearchPause);
    if (ports.Comm(unit).IsOpen()) SendSearch(ctx.Commands(), unit);
  }
}

void BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources) {
  const OperationContext& ctx = ports.Context();
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ports.Comm(unit).ClosePort();
    ctx.link.UnitConnected[unit] = 0;
    ctx.units.UnitBusy[unit] = 0;
  }
  // The list is emptied first because reading the settings file appends names to it.
  ports.Box().Clear();
  LoadConnectionSettings(sources, ports.Box(), ctx.link.UnitCount, ports.Comms());
  SearchDevices(ports);
}

}  // namespace tarvek
