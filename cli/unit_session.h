#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/random_source.h"
#include "files/flash_driver.h"
#include "link/firmware_file.h"
#include "link/operation_context.h"
#include "link/operation_state.h"
#include "serial/connection_settings.h"
#include "serial/port_list.h"
#include "serial/queued_notification_sink.h"
#include "serial/unit_ports.h"

namespace tarvek::cli {

// What the window owns for its operations, without the window: the chip, images, job, driver and
// firmware (lent by the caller), the ten units' link and operation state, the unit list, the ten
// serial components with their notification sink, and the 10 ms supervision tick. Everything runs
// on the thread that created it, as in the window: the serial workers post, Run* pumps.
class UnitSession {
 public:
  struct Lent {
    ChipDescriptor& chip;
    MemoryImages& images;
    const JobSettings& job;
    const FlashDriver& driver;
    const FirmwareFile& firmware;
    Operator& op;
  };

  UnitSession(Lent lent, PortSources sources);
  // Closes every port.
  ~UnitSession();
  UnitSession(const UnitSession&) = delete;
  UnitSession& operator=(const UnitSession&) = delete;

  OperationContext Context() const { return ctx_; }
  const OperationState& Units() const { return units_; }
  int UnitCount() const { return link_->UnitCount; }
  const PortList& Box() const { return box_; }
  // The port unit `unit` was searched on.
  std::string PortOf(int unit);

  // Called on every supervision tick, after the units are supervised.
  void OnTick(std::function<void()> call) { onTick_ = std::move(call); }
  // Called when a unit's port hangs up, after the window's hang-up handling.
  void OnHangup(std::function<void(int unit)> call) { onHangup_ = std::move(call); }

  // The start-up search of the window: the find button, then the wait for the answers and for
  // the firmware upgrades they start, and a new search after upgrades while units are missing.
  // Errors of the connection settings and of opening a port pass to the caller.
  void FindUnits();

  // Runs `starter` on every unit below UnitCount that is connected and idle, as the window's
  // buttons do (receive buffers emptied, UnitAutoSeq set when given), then runs the events and
  // the tick until none of those units is still running. Returns which units were started.
  PerUnit<bool> RunOnIdleUnits(std::optional<uint8_t> autoSeq,
                               const std::function<void(int unit)>& starter);
  // Runs `starter` once, then the events and the tick until unit `unit` is no longer running.
  void RunOnUnit(int unit, const std::function<void()>& starter);

  // Runs the events and the tick until `done` holds or `limit` has passed; returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Lets everything queued for the ports be written (bounded), then runs `lineTime` more: closing
  // a port purges what the line has not carried yet.
  void FlushOutput(std::chrono::milliseconds lineTime);

  // The unit's operation is going on: busy, and its port has not hung up. A hung-up unit stays
  // busy until its time-out in the window; no reply can come any more, so it is not waited for.
  bool Running(int unit) const;
  bool HungUp(int unit) const { return hungUp_[unit]; }

 private:
  void Tick();
  bool AnyRunning() const;
  bool AnyUpgrading() const;

  std::unique_ptr<UnitLink> link_ = std::make_unique<UnitLink>();
  OperationState units_;
  StdRandomSource random_;
  PortList box_;
  QueuedNotificationSink sink_;
  OperationContext ctx_;
  PortSources sources_;
  std::unique_ptr<UnitPorts> ports_;
  PerUnit<bool> hungUp_{};
  std::function<void()> onTick_;
  std::function<void(int)> onHangup_;
  std::chrono::steady_clock::time_point nextTick_;
};

}  // namespace tarvek::cli
