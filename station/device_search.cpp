/*
 * Searches the serial ports for programmer units in 10 ms steps. SearchDevices opens each listed
 * port and arms the schedule. The caller then calls Tick every 10 ms, which sends one probe per
 * pause, asks units restarting after an upgrade again and decides when the search has ended.
 * BitBtnFindDevClick closes every port and reloads the port list before searching. Ports that fail
 * to open are logged and collected in openFailures_, and the remaining units are still searched.
 */
#include "station/device_search.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "link/commands.h"
#include "link/receive_path.h"
#include "link/unit_report.h"

namespace tarvek {

namespace {

constexpr int16_t kSearchTimeout = 300;

// The log line of a port that did not open: the component's text, the port where the text does
// not name it, and the reason.
std::string OpenFailureLine(const DeviceSearch::OpenFailure& failure) {
  std::string line = failure.message;
  // The port is appended only when the message does not already name it, and the reason only when
  // there is one.
  if (line.find(failure.port) == std::string::npos) line += " " + failure.port;
  if (!failure.reason.empty()) line += " (" + failure.reason + ")";
  return line;
}

}  // namespace

void DeviceSearch::OpenUnitPort(UnitPorts& ports, int unit, const std::string& portName,
                                const std::shared_ptr<const TerminalHolders>& holders) {
  const OperationContext& ctx = ports.Context();
  TComm& comm = ports.Comm(unit);
  // Each unit starts the search closed, unconnected and with its gauge at 0, and a failed open
  // below leaves it that way.
  comm.ClosePort();
  ResetReceiveBuffer(ctx.link, unit);
  ctx.link.UnitTimeout[unit] = kSearchTimeout;
  ctx.link.UnitConnected[unit] = 0;
  SetGaugeProgress(ctx, 0, unit);
  ctx.op.ShowDeviceInfo(kSearchingDevicesText);
  ctx.op.Log(StrPrintf("查找设备%d在%s............", unit + 1, portName.c_str()));
  comm.SetCommName(portName);
  try {
    comm.OpenPort(holders);
  } catch (const ECommsError& error) {
    // One dead adapter must not cost the units behind it their search.
    openFailures_.push_back({unit, portName, error.what(), error.Reason()});
    LogUnitLine(ctx, OpenFailureLine(openFailures_.back()), unit);
  }
}

void DeviceSearch::SearchDevices(UnitPorts& ports) {
  // Every counter and flag is cleared first, so an empty port list leaves searching_ false and
  // Tick only counts idle ticks.
  unitCount_ = nextUnit_ = idleTicks_ = retryTicksLeft_ = 0;
  searching_ = ended_ = false;
  openFailures_.clear();
  const OperationContext& ctx = ports.Context();
  const PortList& box = ports.Box();
  if (box.entries.empty()) return;
  const int unitCount = std::clamp(ctx.link.UnitCount, 0, kMaxUnits);

  ctx.units.FoundCount = 0;
  // One reading of the process table serves every port of the search.
  const auto holders = std::make_shared<const TerminalHolders>(
      TerminalHolders::Read(ports.Comm(0).Claims().procRoot));
  // Opens no more than the clamped UnitCount and no more than the list holds: 4 units with 2
  // entries opens units 1 and 2.
  for (int unit = 0; unit < unitCount && static_cast<size_t>(unit) < box.entries.size(); ++unit) {
    OpenUnitPort(ports, unit, box.entries[unit], holders);
    // Any upgraded unit among them starts one retry window of kRetryWindowTicks for the whole
    // search.
    if (ctx.units.UnitUpgraded[unit]) retryTicksLeft_ = kRetryWindowTicks;
  }
  unitCount_ = unitCount;
  searching_ = true;
  // The first probe follows the opening pause and its own.
  ticksToNextProbe_ = 2 * kPauseTicks;
}

void DeviceSearch::Tick(UnitPorts& ports) {
  if (!searching_) {
    ++idleTicks_;
    return;
  }
  if (retryTicksLeft_ > 0) --retryTicksLeft_;
  if (nextUnit_ < unitCount_) {
    // With ticksToNextProbe_ at 10, the first probe goes out on the 10th tick, 100 ms after the
    // ports opened, and each later probe follows kPauseTicks after the previous one.
    if (--ticksToNextProbe_ > 0) return;
    const int unit = nextUnit_++;
    // A unit whose port did not open gets no probe but still takes up its pause.
    if (ports.Comm(unit).IsOpen()) SendSearch(ports.Context().Commands(), unit);
    ticksToNextProbe_ = kPauseTicks;
    idleTicks_ = 0;
    return;
  }
  ++idleTicks_;
  // While an upgraded unit is still awaited, the search cannot end, even after kAnswerTicks.
  if (RetryUpgradedUnits(ports)) return;
  // A closed port counts as done, so a search whose ports all failed ends after kAnswerTicks idle
  // ticks.
  if (idleTicks_ >= kAnswerTicks || EveryOpenPortConnected(ports)) {
    searching_ = false;
    ended_ = true;
  }
}

bool DeviceSearch::RetryUpgradedUnits(UnitPorts& ports) {
  const OperationContext& ctx = ports.Context();
  std::vector<int> waiting;
  for (int unit = 0; unit < unitCount_; ++unit) {
    if (ctx.units.UnitUpgraded[unit] && !ctx.link.UnitConnected[unit] &&
        ports.Comm(unit).IsOpen()) {
      waiting.push_back(unit);
    }
  }
  if (waiting.empty()) {
    retryTicksLeft_ = 0;
    return false;
  }
  if (retryTicksLeft_ == 0) {
    // Given up: a later search asks it once, like any unit.
    for (const int unit : waiting) ctx.units.UnitUpgraded[unit] = 0;
    return false;
  }
  // Each retry resets idleTicks_, so an unanswered unit is asked again every kRetryTicks. This
  // goes on until retryTicksLeft_, counted down by Tick since SearchDevices, reaches 0.
  if (idleTicks_ >= kRetryTicks) {
    for (const int unit : waiting) SendSearch(ctx.Commands(), unit);
    idleTicks_ = 0;
  }
  return true;
}

bool DeviceSearch::EveryOpenPortConnected(UnitPorts& ports) const {
  for (int unit = 0; unit < unitCount_; ++unit) {
    if (ports.Comm(unit).IsOpen() && !ports.Context().link.UnitConnected[unit]) return false;
  }
  return true;
}

void DeviceSearch::BitBtnFindDevClick(UnitPorts& ports, const PortSources& sources) {
  unitCount_ = nextUnit_ = idleTicks_ = retryTicksLeft_ = 0;
  searching_ = ended_ = false;
  openFailures_.clear();
  const OperationContext& ctx = ports.Context();
  // All kMaxUnits ports are closed, not only the listed ones, so a unit dropped from the new
  // settings stays closed and unconnected.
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
