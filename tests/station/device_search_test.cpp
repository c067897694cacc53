// The device search and the port handlers over real pseudo-terminals, with simulated programmer
// units on the master sides.

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/chip_selection.h"
#include "core/str_printf.h"
#include "link/starters.h"
#include "serial/queued_notification_sink.h"
#include "sim/sim_unit.h"
#include "sim/unit_codes.h"
#include "station/device_search.h"
#include "tests/serial/pseudo_terminal.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

using Names = std::vector<std::string>;

// A simulated unit answering on the master side of a pseudo-terminal.
class PtyUnit {
 public:
  PtyUnit() {
    sim_.SetOutputSink([this](std::span<const uint8_t> bytes) {
      if (pty_.master() >= 0) pty_.Write({bytes.begin(), bytes.end()});
    });
  }

  // Hands whatever the host wrote to the unit, which answers at once.
  void Service() {
    if (pty_.master() < 0) return;
    pollfd wait{pty_.master(), POLLIN, 0};
    while (::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0) {
      uint8_t chunk[4096];
      const ssize_t n = ::read(pty_.master(), chunk, sizeof chunk);
      if (n <= 0) return;
      sim_.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
    }
  }

  bool HostWroteNothing() const {
    pollfd wait{pty_.master(), POLLIN, 0};
    return ::poll(&wait, 1, 0) == 0;
  }

  int ProbesReceived() const {
    return static_cast<int>(std::count_if(
        sim_.Received().begin(), sim_.Received().end(),
        [](const sim::ReceivedCommand& c) { return c.code == sim::command::kSearchProbe; }));
  }

  PseudoTerminal& pty() { return pty_; }
  sim::SimUnit& sim() { return sim_; }

 private:
  PseudoTerminal pty_;
  sim::SimUnit sim_;
};

// The main window's side of the search: the run state, the unit list, the ten components, and a
// connection settings file naming the test's pseudo-terminals.
class DeviceSearchTest : public ::testing::Test {
 protected:
  DeviceSearchTest() {
    sources.appDir = dir.path().string() + "/";
    sources.devices.sysfsRoot = (dir.path() / "no-sysfs").string();
  }

  // `count` units on pseudo-terminals, and the settings file listing `ports` (their paths when
  // empty).
  void MakeUnits(int count, Names portNames = {}) {
    for (int i = 0; i < count; ++i) units.push_back(std::make_unique<PtyUnit>());
    if (portNames.empty()) {
      for (auto& unit : units) portNames.push_back(unit->pty().PortPath());
    }
    std::string file = "; units on pseudo-terminals\n[Connection]\n";
    for (size_t i = 0; i < portNames.size(); ++i) {
      file += StrPrintf("DEV%zu=%s\n", i + 1, portNames[i].c_str());
    }
    dir.Write("ConfigZpg.ini", file);
  }

  // Runs the units, the port events and the search's 10 ms ticks (no faster than real time, so
  // the units' ports are open before the probes).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto nextTick = std::chrono::steady_clock::now();
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) return false;
      if (now >= nextTick) {
        search.Tick(ports);
        nextTick = now + std::chrono::milliseconds(10);
      }
      for (auto& unit : units) unit->Service();
      sink.WaitAndPump(std::chrono::milliseconds(1));
    }
    return true;
  }

  bool AllConnected(int count) const {
    for (int i = 0; i < count; ++i) {
      if (!link->UnitConnected[i]) return false;
    }
    return true;
  }

  OperationContext Ctx() {
    return {*link, state, chip, *images, job, driver, firmware, random, op};
  }

  TempDir dir;
  PortSources sources;
  std::vector<std::unique_ptr<PtyUnit>> units;

  std::unique_ptr<UnitLink> link = std::make_unique<UnitLink>();
  OperationState state;
  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> images = std::make_unique<MemoryImages>();
  JobSettings job;
  FlashDriver driver;
  FirmwareFile firmware;
  StdRandomSource random{7};
  RecordingOperator op;
  PortList box;
  QueuedNotificationSink sink;
  UnitPorts ports{sink, Ctx(), box};
  DeviceSearch search;
};

TEST_F(DeviceSearchTest, TenUnitsAreFoundEachOnItsPortAndAnswerOperations) {
  MakeUnits(10);
  search.BitBtnFindDevClick(ports, sources);
  ASSERT_TRUE(RunUntil([&] { return state.FoundCount == 10 && AllConnected(10); }));

  EXPECT_EQ(link->UnitCount, 10);
  for (int i = 0; i < 10; ++i) {
    const std::string path = units[i]->pty().PortPath();
    EXPECT_EQ(box.entries[i], path);
    EXPECT_EQ(ports.Comm(i).CommName(), path);
    EXPECT_TRUE(ports.Comm(i).IsOpen());
    EXPECT_EQ(units[i]->ProbesReceived(), 1);
    EXPECT_NE(std::find(op.log.begin(), op.log.end(),
                        StrPrintf("查找设备%d在%s............", i + 1, path.c_str())),
              op.log.end());
  }

  // The whole road of a command: builder, component, line, unit, line, receive path, dispatch.
  ASSERT_FALSE(SelectCatalogueChip(chip, *images, "XMC1404-F064X0064"));
  const OperationContext ctx = Ctx();
  StartOnIdleUnits(ctx, std::nullopt, [&](int unit) { StartBlankCheck(ctx, unit); });
  ASSERT_TRUE(RunUntil([&] {
    return std::none_of(state.UnitBusy.begin(), state.UnitBusy.end(), [](uint8_t b) { return b; });
  }));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(link->UnitState[i], kUnitIdle);
    EXPECT_EQ(op.gauges[i].colour, GaugeColour::Blue) << "unit " << i;
  }
}

TEST_F(DeviceSearchTest, ProbesFollowTheOpeningPauseOneUnitEveryFiftyMilliseconds) {
  MakeUnits(2);
  search.BitBtnFindDevClick(ports, sources);
  EXPECT_TRUE(search.Probing());
  const auto serviceUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      for (auto& unit : units) unit->Service();
      sink.WaitAndPump(std::chrono::milliseconds(1));
    }
    return done();
  };
  for (int tick = 1; tick < 2 * DeviceSearch::kPauseTicks; ++tick) search.Tick(ports);
  EXPECT_TRUE(units[0]->HostWroteNothing());
  search.Tick(ports);
  ASSERT_TRUE(serviceUntil([&] { return units[0]->ProbesReceived() == 1; }));
  for (int tick = 1; tick < DeviceSearch::kPauseTicks; ++tick) search.Tick(ports);
  EXPECT_TRUE(units[1]->HostWroteNothing());
  EXPECT_TRUE(search.Probing());
  search.Tick(ports);
  ASSERT_TRUE(serviceUntil([&] { return units[1]->ProbesReceived() == 1; }));
  EXPECT_FALSE(search.Probing());
  EXPECT_EQ(units[0]->ProbesReceived(), 1);
}

TEST_F(DeviceSearchTest, APortThatDoesNotOpenIsReportedAndTheSearchGoesOn) {
  MakeUnits(2);
  const std::string missing = dir.File("no-such-port");
  MakeUnits(0, {units[0]->pty().PortPath(), missing, units[1]->pty().PortPath()});
  search.BitBtnFindDevClick(ports, sources);
  EXPECT_FALSE(ports.Comm(1).IsOpen());
  EXPECT_EQ(op.unitLog[1],
            (Names{"Error opening serial port:" + missing + " (No such file or directory)"}));
  ASSERT_EQ(search.OpenFailures().size(), 1u);
  EXPECT_EQ(search.OpenFailures()[0].unit, 1);
  EXPECT_EQ(search.OpenFailures()[0].port, missing);

  ASSERT_TRUE(RunUntil([&] { return search.TakeEnded(); }));
  EXPECT_EQ(state.FoundCount, 2);
  EXPECT_TRUE(link->UnitConnected[0]);
  EXPECT_TRUE(link->UnitConnected[2]);
  EXPECT_EQ(units[0]->ProbesReceived(), 1);
  EXPECT_EQ(units[1]->ProbesReceived(), 1);

  // The next search starts with a clean slate.
  MakeUnits(0, {units[0]->pty().PortPath()});
  search.BitBtnFindDevClick(ports, sources);
  EXPECT_TRUE(search.OpenFailures().empty());
}

TEST_F(DeviceSearchTest, TheSearchEndsOnceEveryOpenPortAnsweredOrTheAnswerTimeHasPassed) {
  for (const bool silentSecond : {false, true}) {
    SCOPED_TRACE(silentSecond ? "a silent unit" : "every unit answers");
    for (int unit = 0; unit < kMaxUnits; ++unit) ports.Comm(unit).ClosePort();
    units.clear();
    MakeUnits(2);
    if (silentSecond) {
      units[1]->sim().Faults().Add(sim::Fault::Ignore({.command = sim::command::kSearchProbe}));
    }
    search.BitBtnFindDevClick(ports, sources);
    EXPECT_TRUE(search.Searching());
    ASSERT_TRUE(RunUntil([&] { return search.TakeEnded(); }));
    EXPECT_FALSE(search.Searching());
    EXPECT_FALSE(search.TakeEnded());  // once
    EXPECT_EQ(state.FoundCount, silentSecond ? 1 : 2);
    // A silent port is waited for; answers end the search at once.
    EXPECT_EQ(search.TicksSinceLastProbe() >= DeviceSearch::kAnswerTicks, silentSecond);
  }
}

// A unit restarting into its new firmware misses the probe; it is asked again until it answers.
TEST_F(DeviceSearchTest, AnUpgradedUnitThatMissedItsProbeIsAskedAgain) {
  MakeUnits(2);
  for (auto& unit : units) {
    unit->sim().Faults().Add(sim::Fault::Ignore({.command = sim::command::kSearchProbe}));
  }
  state.UnitUpgraded[0] = 1;
  search.BitBtnFindDevClick(ports, sources);
  ASSERT_TRUE(RunUntil([&] { return search.TakeEnded(); }));
  EXPECT_TRUE(link->UnitConnected[0]);
  EXPECT_FALSE(state.UnitUpgraded[0]);
  EXPECT_EQ(units[0]->ProbesReceived(), 2);
  // A unit that was not upgraded is asked once, as ever.
  EXPECT_FALSE(link->UnitConnected[1]);
  EXPECT_EQ(units[1]->ProbesReceived(), 1);
}

// One that never answers is asked for a bounded time, then given up like any silent unit.
TEST_F(DeviceSearchTest, AnUpgradedUnitThatStaysSilentIsGivenUpAtTheEndOfTheRetryWindow) {
  MakeUnits(1);
  units[0]->sim().Faults().Add(
      sim::Fault::Ignore({.command = sim::command::kSearchProbe, .occurrence = 0}));
  state.UnitUpgraded[0] = 1;
  search.BitBtnFindDevClick(ports, sources);
  // Nothing answers, so the ticks need not wait for anything.
  int ticks = 0;
  while (search.Searching() && ticks < 10 * DeviceSearch::kRetryWindowTicks) {
    search.Tick(ports);
    ++ticks;
  }
  EXPECT_FALSE(search.Searching());
  EXPECT_GE(ticks, DeviceSearch::kRetryWindowTicks);
  EXPECT_FALSE(state.UnitUpgraded[0]);
  // Written once the queue is empty; then everything is there to read.
  ASSERT_TRUE(RunUntil([&] { return ports.Comm(0).SendIdle(); }));
  units[0]->Service();
  EXPECT_GT(units[0]->ProbesReceived(), 2);
  EXPECT_LE(units[0]->ProbesReceived(),
            1 + DeviceSearch::kRetryWindowTicks / DeviceSearch::kRetryTicks);
}

TEST_F(DeviceSearchTest, AHangupClosesThePortAndTakesTheEntryAtItsPosition) {
  MakeUnits(3);
  search.BitBtnFindDevClick(ports, sources);
  ASSERT_TRUE(RunUntil([&] { return AllConnected(3); }));
  const Names paths = box.entries;

  units[1]->pty().CloseMaster();
  ASSERT_TRUE(RunUntil([&] { return !ports.Comm(1).IsOpen(); }));
  EXPECT_FALSE(link->UnitConnected[1]);
  EXPECT_EQ(box.entries, (Names{paths[0], paths[2]}));

  // Unit 3's position is past the end of the list now: nothing is taken off.
  units[2]->pty().CloseMaster();
  ASSERT_TRUE(RunUntil([&] { return !ports.Comm(2).IsOpen(); }));
  EXPECT_FALSE(link->UnitConnected[2]);
  EXPECT_EQ(box.entries, (Names{paths[0], paths[2]}));
  EXPECT_TRUE(link->UnitConnected[0]);
  EXPECT_TRUE(ports.Comm(0).IsOpen());
}

TEST_F(DeviceSearchTest, TheLastHangupLeavesThePromptToConnect) {
  MakeUnits(1);
  search.BitBtnFindDevClick(ports, sources);
  ASSERT_TRUE(RunUntil([&] { return AllConnected(1); }));
  units[0]->pty().CloseMaster();
  ASSERT_TRUE(RunUntil([&] { return !ports.Comm(0).IsOpen(); }));
  EXPECT_TRUE(box.entries.empty());
  EXPECT_EQ(box.text, "请连接设备......");
}

TEST_F(DeviceSearchTest, WithoutPortsTheSearchDoesNothing) {
  state.FoundCount = 3;
  link->UnitCount = 2;
  search.SearchDevices(ports);
  EXPECT_FALSE(search.Probing());
  EXPECT_EQ(state.FoundCount, 3);
  EXPECT_TRUE(op.log.empty());
}

TEST_F(DeviceSearchTest, TheLinkSendsThroughTheComponents) {
  MakeUnits(1);
  search.BitBtnFindDevClick(ports, sources);
  ASSERT_TRUE(RunUntil([&] { return AllConnected(1); }));
  const std::vector<uint8_t> frame{0xC0, 0x01, 0x02, 0xC0};
  EXPECT_TRUE(link->Send(0, frame));
  EXPECT_EQ(units[0]->pty().Read(frame.size()), frame);
  // Ports that are not open, and no port at all, take nothing.
  EXPECT_FALSE(link->Send(1, frame));
  EXPECT_FALSE(link->Send(10, frame));
}

}  // namespace
}  // namespace tarvek::testing
