// Host CPU time per megabyte of image programmed and verified through the link layer, with 1 and
// 10 simulated units in the same process. Only the host's share is timed (receive path, dispatch,
// handlers, command builders and framing); the simulated units' work is excluded, so the figure
// is what the program spends per megabyte on a real production line.
//
// Arguments: units, receive chunk (bytes per receive event: 2048 as a serial port hands them
// over, smaller to show the cost of reassembling frames that arrive in many pieces).

#include <benchmark/benchmark.h>

#include <chrono>

#include "core/quiet_operator.h"
#include "link/starters.h"
#include "tests/protocol/simulated_station.h"

namespace {

using namespace tarvek;

constexpr uint32_t kImageBytes = 64 * 1024;  // the whole flash of the simulated chip

uint64_t Nanoseconds(std::chrono::steady_clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void ProgramAndVerify(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  QuietOperator op;
  testing::SimulatedStation station(units, op);
  station.ReceiveChunk = static_cast<size_t>(state.range(1));
  station.LoadFlashPattern(kImageBytes);
  const OperationContext ctx = station.Context();

  uint64_t wallNanoseconds = 0;
  for (auto _ : state) {
    const uint64_t hostBefore = station.hostNanoseconds;
    const auto wallStart = std::chrono::steady_clock::now();
    uint64_t startNanoseconds = 0;
    for (const auto starter : {StartProgFlash, StartVerifyFlash}) {
      const auto t0 = std::chrono::steady_clock::now();
      StartOnIdleUnits(ctx, 0, [&ctx, starter](int u) { starter(ctx, u); });
      startNanoseconds += Nanoseconds(std::chrono::steady_clock::now() - t0);
      station.RunUntilIdle();
    }
    wallNanoseconds += Nanoseconds(std::chrono::steady_clock::now() - wallStart);
    const uint64_t host = station.hostNanoseconds - hostBefore + startNanoseconds;
    state.SetIterationTime(static_cast<double>(host) * 1e-9);
  }
  for (int u = 0; u < units; ++u) {
    if (station.units.Gauge[u].colour != GaugeColour::Blue) state.SkipWithError("unit failed");
  }
  const double megabytes =
      static_cast<double>(state.iterations()) * units * kImageBytes / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * units * kImageBytes);
  state.counters["wall_ms_per_MB_with_sim"] =
      benchmark::Counter(static_cast<double>(wallNanoseconds) * 1e-6 / megabytes);
}

BENCHMARK(ProgramAndVerify)
    ->ArgNames({"units", "chunk"})
    ->Args({1, 2048})
    ->Args({10, 2048})
    ->Args({1, 64})
    ->Args({10, 64})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
