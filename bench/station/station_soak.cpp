// A shift of the station without a window: many Auto Program cycles on ten units of the simulator
// executable (not at line rate, so a cycle takes a fraction of a second), with what the process
// holds printed as it goes. A station that leaks memory, descriptors or threads, or a unit that
// stops ending its runs with success, shows here long before a line would notice.
//
//   station_soak [--cycles N] [--units N] [--kb SIZE]
//
// Prints, at cycle 0 and at each quarter, the resident memory, the open descriptors and the
// threads, then the time per cycle and every unit that did not end a cycle with success; exit
// status 1 when any did.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/process_holdings.h"
#include "cli/station_loop.h"
#include "core/clock.h"
#include "core/quiet_operator.h"
#include "serial/queued_notification_sink.h"
#include "station/station.h"
#include "tests/sim/sim_process.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/pattern_hex.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tarvek;
using std::chrono::milliseconds;

using bench::OpenDescriptors;
using bench::StatusField;

void PrintHoldings(int cycle) {
  std::printf("cycle %5d: resident %6ld kB, descriptors %3d, threads %3ld\n", cycle,
              StatusField("VmRSS:"), OpenDescriptors(), StatusField("Threads:"));
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: station_soak [--cycles N] [--units N] [--kb SIZE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long cycles = 1000;
  long units = 10;
  long kb = 64;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    char* end = nullptr;
    const long value = std::strtol(argv[k + 1], &end, 10);
    if (end == nullptr || *end != '\0' || value <= 0) return Usage();
    if (option == "--cycles") {
      cycles = value;
    } else if (option == "--units" && value <= kMaxUnits) {
      units = value;
    } else if (option == "--kb" && value <= 64) {
      kb = value;
    } else {
      return Usage();
    }
  }
  if (argc % 2 == 0) return Usage();

  testing::TempDir dir;
  testing::DriverFileContent driver;
  driver.code = testing::DummyDriverCode(1024);
  driver.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  std::filesystem::create_directories(dir.path() / "KorvatDRVs");
  testing::WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), testing::DriverFile(driver));
  sim::testing::SimProcess sim(
      {"--units", std::to_string(units), "--config-dir", dir.path().string()});

  QuietOperator op;
  QueuedNotificationSink sink;
  SystemClock clock;
  Station station({.appDir = dir.path().string(),
                   .devices = {},
                   .driverCopyFolder = dir.path().string(),
                   .op = op,
                   .sink = sink,
                   .clock = clock});
  cli::StationLoop loop(station, sink);
  station.StartUp({.logMissingFirmware = false});
  if (!loop.RunUntil([&] { return !station.StartupTimerActive(); }, milliseconds(30000)) ||
      station.State().units.FoundCount != units) {
    std::fprintf(stderr, "station_soak: the units were not found\n");
    return 2;
  }
  station.SelectChipByName("XMC1404-F064X0064");
  station.LoadObjectFile(dir.Write(
      "job.hex", testing::PatternHexFile(0x10001000, static_cast<uint32_t>(kb * 1024), 1)));
  if (station.JobProblems() != 0) {
    std::fprintf(stderr, "station_soak: the job did not load cleanly\n");
    return 2;
  }

  std::printf("%ld Auto Program cycles on %ld units, %ld KB each\n", cycles, units, kb);
  PrintHoldings(0);
  long unsuccessful = 0;
  const auto started = std::chrono::steady_clock::now();
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    station.RunCommand(UnitCommand::AutoProgram);
    loop.RunUntil([&] { return !station.AnyRunning(); }, milliseconds(120000));
    for (int unit = 0; unit < units; ++unit) {
      if (station.State().units.Outcome[unit] == UnitOutcome::kSucceeded) continue;
      ++unsuccessful;
      std::printf("cycle %ld: C%d ended \"%s\"\n", cycle, unit + 1,
                  OutcomeWord(station.State().units.Outcome[unit]));
    }
    if (cycle * 4 % cycles == 0) PrintHoldings(static_cast<int>(cycle));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.1f ms a cycle; %ld unit runs did not end with success\n",
              1000.0 * seconds / static_cast<double>(cycles), unsuccessful);
  station.CloseAllPorts();
  return unsuccessful == 0 ? 0 : 1;
}
