// The frames of an auto program, counted: the companion's job for a chip and an image (the same
// preparation as `tarvek-ifn-cli auto`: app folder, chip, driver, inputs, job settings) run
// through the link layer against one blank simulated unit in this process, with every framed
// byte counted in each direction. The line-rate benchmark turns the counts into the time the
// link needs at least: every byte takes 11 bits at 1,000,000 baud, and every program command
// the unit's programming time.
//
// Usage: auto_program_frames [--app-dir DIR] auto [--verify full|checksum] --chip PART
// [--bin-offset ADDR] INPUT... (the companion's own command line). Prints one line of JSON; with
// the verify by checksum, "chip_read_bytes" are the bytes the unit reads from its chip before it
// answers the read-checksums command. The job settings carry random
// bytes, so a frame's escapes may differ from the companion's by a few bytes.

#include <cstdio>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "core/clock.h"
#include "link/commands.h"
#include "link/receive_path.h"
#include "link/reply_dispatch.h"
#include "link/starters.h"
#include "serial/queued_notification_sink.h"
#include "sim/sim_unit.h"
#include "station/program_folder.h"
#include "station/station.h"

namespace {

using namespace tarvek;

class QuietOperator : public Operator {
 public:
  void Log(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  LineErrorAnswer AskLineError(std::string_view) override { return LineErrorAnswer::Ok; }
  uint32_t AskBinOffset(uint32_t current) override { return current; }
};

struct Counts {
  size_t hostFrames = 0;
  size_t hostBytes = 0;
  size_t unitBytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  cli::Arguments args;
  try {
    args = cli::ParseArguments(argc, argv);
  } catch (const cli::UsageError& error) {
    std::fprintf(stderr, "auto_program_frames: %s\n", error.what());
    return 2;
  }
  if (args.Verb != "auto") {
    std::fprintf(stderr, "auto_program_frames: counts the frames of auto only\n");
    return 2;
  }
  QuietOperator op;
  // The companion's own preparation; its ports stay closed, the link is wired to the unit below.
  QueuedNotificationSink sink;
  SystemClock clock;
  const std::string appDir = StationFolder(args.AppDir, ProgramFolder());
  Station station({.appDir = appDir,
                   .devices = DeviceTree{},
                   .driverCopyFolder = appDir,
                   .op = op,
                   .sink = sink,
                   .clock = clock});
  station.StartUp({.logMissingFirmware = false, .searchUnits = false});
  if (!station.SelectChipByName(args.Chip)) return 2;
  if (!station.LoadObjectFiles(args.Inputs)) return 2;
  StationState& state = station.State();
  BuildJobSettings(state.controls, state.chip, *state.images, state.job);

  constexpr int kUnit = 0;
  UnitLink* link = state.link.get();
  OperationState& units = state.units;
  const OperationContext ctx = station.Context();
  ReplyDispatcher dispatcher(ctx);
  link->UnitCount = 1;
  link->UnitConnected[kUnit] = 1;

  sim::UnitConfig config;
  config.chip = sim::ChipGeometry::WithFlashKb(state.chip.MainFlashSize / 1024);
  sim::SimUnit unit(config);

  Counts counts;
  std::deque<std::vector<uint8_t>> toUnit;
  std::deque<std::vector<uint8_t>> toHost;
  link->Send = [&](int, std::span<const uint8_t> frame) {
    ++counts.hostFrames;
    counts.hostBytes += frame.size();
    toUnit.emplace_back(frame.begin(), frame.end());
    return true;
  };
  unit.SetOutputSink([&](std::span<const uint8_t> bytes) {
    counts.unitBytes += bytes.size();
    toHost.emplace_back(bytes.begin(), bytes.end());
  });

  const bool checksumVerify = args.VerifyByChecksum.value_or(false);
  StartOnIdleUnits(ctx, uint8_t{1}, [&](int u) {
    units.UnitVerifyChecksum[u] = checksumVerify ? 1 : 0;
    StartAutoProgram(ctx, u);
  });
  while (!toUnit.empty() || !toHost.empty()) {
    if (!toUnit.empty()) {
      const auto frame = std::move(toUnit.front());
      toUnit.pop_front();
      unit.Feed(frame);
    } else {
      const auto bytes = std::move(toHost.front());
      toHost.pop_front();
      OnReceive(*link, kUnit, bytes, dispatcher);
    }
  }
  if (units.UnitBusy[kUnit] || units.Gauge[kUnit].colour != GaugeColour::Blue) {
    std::fprintf(stderr, "auto_program_frames: the auto program did not succeed\n");
    return 1;
  }
  size_t programCommands = 0;
  size_t checksumCommands = 0;
  for (const auto& command : unit.Received()) {
    programCommands += command.code == kCmdProgFlash;
    checksumCommands += command.code == kCmdOperation && command.param == kOpReadChecksum;
  }
  const size_t chipReadBytes = checksumCommands * state.images->PrgDataSize;
  std::printf(
      "{\"host_frames\": %zu, \"host_bytes\": %zu, \"unit_bytes\": %zu, \"program_commands\": "
      "%zu, \"chip_read_bytes\": %zu}\n",
      counts.hostFrames, counts.hostBytes, counts.unitBytes, programCommands, chipReadBytes);
  return 0;
}
