#include "station/device_search.h"

#include <algorithm>
#include <memory>

#include "core/str_printf.h"
#include "link/commands.h"
#include "link/receive_path.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

constexpr int16_t kSearchTimeout = 300;

void OpenUnitPort(UnitPorts& ports, int unit, const std::string& portName,
                  const std::shared_ptr<const TerminalHolders>& holders) {
  const OperationContext& ctx = ports.Context();
  TComm& comm = ports.Comm(unit);
  comm.ClosePort();
  ResetReceiveBuffer(ctx.link, unit);
  ctx.link.UnitTimeout[unit] = kSearchTimeout;
  ctx.link.UnitConnected[unit] = 0;
  SetGaugeProgress(ctx, 0, unit);
  ctx.op.ShowDeviceInfo("Searching Devices............");
  ctx.op.Log(StrPrintf("查找设备%d在%s............", unit + 1, portName.c_str()));
  comm.SetCommName(portName);
  comm.OpenPort(holders);
}

}  // namespace

void DeviceSearch::SearchDevices(UnitPorts& ports) {
  unitCount_ = nextUnit_ = idleTicks_ = 0;
  const OperationContext& ctx = ports.Context();
  const PortList& box = ports.Box();
  if (box.entries.empty()) return;
  const int unitCount = std::clamp(ctx.link.UnitCount, 0, kMaxUnits);

  ctx.units.FoundCount = 0;
  // One reading of the process table serves every port of the search.
  const auto holders = std::make_shared<const TerminalHolders>(
      TerminalHolders::Read(ports.Comm(0).Claims().procRoot));
  for (int unit = 0; unit < unitCount && static_cast<size_t>(unit) < box.entries.size(); ++unit) {
    OpenUnitPort(ports, unit, box.entries[unit], holders);
  }
  unitCount_ = unitCount;
  // The first probe follows the opening pause and its own.
  ticksToNextProbe_ = 2 * kPauseTicks;
}

void DeviceSearch::Tick(UnitPorts& ports) {
  if (!Probing()) {
    ++idleTicks_;
    return;
  }
  if (--ticksToNextProbe_ > 0) return;
  const int unit = nextUnit_++;
  if (ports.Comm(unit).IsOpen()) SendSearch(ports.Context().Commands(), unit);
  ticksToNextProbe_ = kPauseTicks;
  idleTicks_ = 0;
}

void DeviceSearch::BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources) {
  unitCount_ = nextUnit_ = idleTicks_ = 0;
  const OperationContext& ctx = ports.Context();
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    ports.Comm(unit).ClosePort();
    ctx.link.UnitConnected[unit] = 0;
    ctx.units.UnitBusy[unit] = 0;
  }
  ports.Box().Clear();
  LoadConnectionSettings(sources, ports.Box(), ctx.link.UnitCount, ports.Comms());
  SearchDevices(ports);
}

}  // namespace tarvek
