// The operator's window against simulated units: how long the event loop stalls while every unit
// runs an auto program at line rate (one frame is 16 ms), how long the program takes from its
// start to the first paint, and its resident memory at rest before and after the run.
//
// The window runs in a process of its own, started by this one after the program folder and the
// simulator are ready, so its start-up and memory are the window's alone. Prints one JSON line on
// standard output and a readable summary on standard error.
//
// usage: window_bench [--units N] [--kb SIZE] [--no-line-rate] [--sim PATH] [--timeout S] [--trace]
//
// --trace times every dispatch of the window's event loop during the run and shows what filled
// the longest stalls; it costs the loop a little, so its stall figures are not the plain ones.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/app/bare_loop.h"
#include "bench/app/loop_gaps.h"
#include "bench/app/window_run.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"

namespace {

// A chip with 200 KB of flash: the image fills at most that.
constexpr const char* kChip = "XMC1302-Q040X0200";
constexpr int kChipFlashKb = 200;
constexpr uint32_t kFlashStart = 0x10001000;
constexpr const char* kWindowRunOption = "--window-run";
constexpr const char* kBareLoopOption = "--bare-loop";

struct Options {
  int units = 10;
  int kb = 200;
  bool lineRate = true;
  std::string sim = TARVEK_UNIT_SIM_PATH;
  int timeoutSeconds = 120;
  bool trace = false;
};

volatile sig_atomic_t stopSignal = 0;

void NoteStop(int signal) {
  stopSignal = signal;
}

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "window_bench: %s\n"
               "usage: window_bench [--units N] [--kb SIZE] [--no-line-rate] [--sim PATH] "
               "[--timeout S] [--trace]\n",
               problem.c_str());
  std::exit(2);
}

int Number(const char* text, const char* option, int low, int high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
    Usage(std::string(option) + " needs a number from " + std::to_string(low) + " to " +
          std::to_string(high));
  }
  return static_cast<int>(value);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(name + " needs a value");
      return argv[++i];
    };
    if (name == "--units") {
      options.units = Number(value(), "--units", 1, 10);
    } else if (name == "--kb") {
      options.kb = Number(value(), "--kb", 1, kChipFlashKb);
    } else if (name == "--no-line-rate") {
      options.lineRate = false;
    } else if (name == "--sim") {
      options.sim = value();
    } else if (name == "--trace") {
      options.trace = true;
    } else if (name == "--timeout") {
      options.timeoutSeconds = Number(value(), "--timeout", 10, 3600);
    } else {
      Usage("unknown option " + name);
    }
  }
  return options;
}

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/window_bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `data` at `base` as Intel HEX, so the load asks for no offset.
std::string IntelHex(const std::vector<uint8_t>& data, uint32_t base) {
  std::string text;
  const auto record = [&](uint8_t kind, uint16_t address, const uint8_t* payload, size_t size) {
    std::vector<uint8_t> body{static_cast<uint8_t>(size), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address & 0xFF), kind};
    body.insert(body.end(), payload, payload + size);
    uint8_t sum = 0;
    for (const uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
    body.push_back(static_cast<uint8_t>(-sum));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += ':';
    for (const uint8_t b : body) {
      text += kDigits[b >> 4];
      text += kDigits[b & 0xF];
    }
    text += '\n';
  };
  uint32_t upper = 0xFFFFFFFF;
  for (size_t offset = 0; offset < data.size(); offset += 32) {
    const uint32_t address = base + static_cast<uint32_t>(offset);
    if (address >> 16 != upper) {
      upper = address >> 16;
      const uint8_t high[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      record(4, 0, high, 2);
    }
    record(0, static_cast<uint16_t>(address & 0xFFFF), data.data() + offset,
           std::min<size_t>(32, data.size() - offset));
  }
  record(1, 0, nullptr, 0);
  return text;
}

// The program folder as the demonstration files make it: a dummy flash driver and the units' own
// firmware version (so nothing is upgraded), and the image.
void WriteProgramFolder(const std::filesystem::path& dir, int kb) {
  using namespace tarvek::testing;
  std::filesystem::create_directories(dir / "KorvatDRVs");
  DriverFileContent driver;
  driver.code = DummyDriverCode(1024);
  driver.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  WriteBytes((dir / "KorvatDRVs" / "FDrvXMC1X.ZDR").string(), DriverFile(driver));
  FirmwareFileContent firmware;
  firmware.version = "V1.0";
  firmware.payload = DummyFirmwarePayload(static_cast<size_t>(firmware.fwEnd - 0x1000 + 1024));
  WriteBytes((dir / "ZentroInfin.FWR").string(), FirmwareFile(firmware));

  std::mt19937 random(200);
  std::vector<uint8_t> data(static_cast<size_t>(kb) * 1024);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  std::ofstream(dir / "image.hex") << IntelHex(data, kFlashStart);
}

// A child process with its standard output on a pipe; killed at the end if still running. It
// also dies with this process, whatever ends it.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = ::getpid();
    spawnedNs_ = MonotonicNs();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int nothing = ::open("/dev/null", O_RDONLY);
      ::dup2(nothing, STDIN_FILENO);
      ::dup2(pipe[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipe[1]);
    out_ = pipe[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  int Output() const { return out_; }
  int64_t SpawnedNs() const { return spawnedNs_; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Reads what is there into `text`; false at the end of the output.
  bool Read(std::string& text) {
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // The exit status, waiting for it; -1 when the process did not exit by itself.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int64_t spawnedNs_ = 0;
};

int64_t MsLeft(int64_t deadlineNs) {
  return std::max<int64_t>(0, (deadlineNs - MonotonicNs()) / 1000000);
}

// Waits for "ready" from the simulator, reading its lines; false on its end, a time-out or a stop.
bool AwaitReady(Child& sim, int64_t deadlineNs) {
  std::string text;
  while (text.find("ready\n") == std::string::npos) {
    pollfd pfd{sim.Output(), POLLIN, 0};
    const int polled = ::poll(&pfd, 1, static_cast<int>(MsLeft(deadlineNs)));
    if (stopSignal != 0 || (polled == 0) || (polled > 0 && !sim.Read(text))) return false;
  }
  return true;
}

// Collects the window process's output to its end, keeping the simulator's pipe drained; false
// on a time-out or a stop.
bool Collect(Child& window, Child& sim, int64_t deadlineNs, std::string& output) {
  std::string ignored;
  bool simOpen = true;
  while (true) {
    pollfd pfds[] = {{window.Output(), POLLIN, 0}, {simOpen ? sim.Output() : -1, POLLIN, 0}};
    const int left = static_cast<int>(MsLeft(deadlineNs));
    if (left == 0 || stopSignal != 0) return false;
    if (::poll(pfds, 2, left) < 0) continue;  // a signal: checked above
    if (pfds[1].revents != 0) {
      simOpen = sim.Read(ignored);
      ignored.clear();
    }
    if (pfds[0].revents != 0 && !window.Read(output)) return true;
  }
}

QJsonObject LastJsonLine(const std::string& output) {
  size_t end = output.size();
  while (end > 0) {
    const size_t start = output.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    const std::string line = output.substr(from, end - from);
    if (!line.empty() && line.front() == '{') {
      return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    }
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

// One kind of dispatch of a trace: its time, how often, its longest, its CPU time and paints.
void PrintKind(const QJsonValue& value, int indent) {
  const QJsonObject k = value.toObject();
  std::fprintf(stderr, "%*s%8.1f ms in %6lld, max %6.1f ms (CPU %.1f, paint %.1f)  %s\n", indent,
               "", k.value("total_ms").toDouble(),
               static_cast<long long>(k.value("count").toInteger()), k.value("max_ms").toDouble(),
               k.value("gui_cpu_ms").toDouble(), k.value("paint_ms").toDouble(),
               k.value("what").toString().toUtf8().constData());
}

// The bare loop's gaps while the window ran its auto program, summarised as the window's are, and
// the window's stalls less what the bare loop suffered at the same moments.
void AddBareLoopFigures(const std::vector<LoopGap>& bareGaps,
                        const std::vector<LoopGap>& windowGaps, QJsonObject& result) {
  const int64_t from = result.value("run_start_monotonic_ns").toInteger(-1);
  const int64_t to = result.value("run_end_monotonic_ns").toInteger(-1);
  std::vector<int64_t> bare;
  for (const LoopGap& gap : bareGaps) {
    if (from >= 0 && gap.endMonotonicNs > from && gap.endMonotonicNs <= to) {
      bare.push_back(gap.lateNs);
    }
  }
  if (bare.empty()) return;
  SummariseStalls(QStringLiteral("bare_loop_stall"), std::move(bare), result);
  if (!windowGaps.empty()) {
    SummariseStalls(QStringLiteral("unshared_stall"), UnsharedLateNs(windowGaps, bareGaps), result);
  }
}

// The machine's load over the last minute: on a shared machine the stalls follow it.
double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = -1;
  loadavg >> load;
  return load;
}

void PrintSummary(const QJsonObject& r) {
  const auto num = [&](const char* key) { return r.value(key).toDouble(-1); };
  // A run that failed early has only some of the figures: each line shows when its first is there.
  const auto has = [&](const char* key) { return r.contains(key); };
  std::fprintf(stderr, "window bench: %d units, %d KB image, %s; load average %.2f to %.2f\n",
               r.value("units").toInt(), r.value("kb").toInt(),
               r.value("line_rate").toBool() ? "line rate" : "no line rate",
               num("load_average_before"), num("load_average_after"));
  if (has("operation_s")) {
    std::fprintf(stderr,
                 "  auto program        %.3f s (command itself %.1f ms), GUI thread CPU %.3f s\n",
                 num("operation_s"), num("run_command_ms"), num("gui_thread_cpu_s"));
  }
  if (has("stall_max_ms")) {
    std::fprintf(stderr,
                 "  event-loop stall    max %.1f ms, p99 %.2f ms, p50 %.2f ms, %lld over 16 ms "
                 "(%lld samples)\n",
                 num("stall_max_ms"), num("stall_p99_ms"), num("stall_p50_ms"),
                 static_cast<long long>(num("stalls_over_16ms")),
                 static_cast<long long>(num("stall_samples")));
  }
  if (has("own_stall_max_ms")) {
    std::fprintf(stderr, "  less CPU waits      max %.1f ms, p99 %.2f ms, %lld over 16 ms\n",
                 num("own_stall_max_ms"), num("own_stall_p99_ms"),
                 static_cast<long long>(num("own_stalls_over_16ms")));
  }
  if (has("machine_stop_max_ms")) {
    std::fprintf(stderr,
                 "  machine stood still max %.1f ms, %lld times over 16 ms (seen by a thread that "
                 "only sleeps)\n",
                 num("machine_stop_max_ms"),
                 static_cast<long long>(num("machine_stops_over_16ms")));
  }
  if (has("program_stall_max_ms")) {
    std::fprintf(stderr,
                 "  the program's own   max %.1f ms, p99 %.2f ms, %lld over 16 ms (less CPU waits "
                 "or the machine's stops, whichever is more: its work or its blocking)\n",
                 num("program_stall_max_ms"), num("program_stall_p99_ms"),
                 static_cast<long long>(num("program_stalls_over_16ms")));
  }
  if (has("bare_loop_stall_max_ms")) {
    std::fprintf(stderr,
                 "  a bare event loop   max %.1f ms, p99 %.2f ms, %lld over 16 ms (a process that "
                 "runs only the 1 ms timer, at the same time)\n",
                 num("bare_loop_stall_max_ms"), num("bare_loop_stall_p99_ms"),
                 static_cast<long long>(num("bare_loop_stalls_over_16ms")));
  }
  if (has("unshared_stall_max_ms")) {
    std::fprintf(stderr,
                 "  not shared by it    max %.1f ms, p99 %.2f ms, %lld over 16 ms (the window's "
                 "stalls less the bare loop's at the same moments)\n",
                 num("unshared_stall_max_ms"), num("unshared_stall_p99_ms"),
                 static_cast<long long>(num("unshared_stalls_over_16ms")));
  }
  if (has("search_stall_max_ms")) {
    std::fprintf(stderr, "  during the search   max %.1f ms, p99 %.2f ms\n",
                 num("search_stall_max_ms"), num("search_stall_p99_ms"));
  }
  if (has("first_paint_ms")) {
    std::fprintf(
        stderr,
        "  first paint         %.1f ms from main, %.1f ms from the spawn, %.0f ms from the "
        "process start (/proc, 10 ms steps)\n",
        num("first_paint_ms"), num("spawn_to_first_paint_ms"),
        num("process_start_to_first_paint_ms"));
  }
  if (has("units_found_ms")) {
    std::fprintf(stderr, "  units found         %.0f ms from main\n", num("units_found_ms"));
  }
  if (has("rss_found_kb")) {
    std::fprintf(stderr,
                 "  resident memory     %.1f MB at rest with the units found, %.1f MB loaded, "
                 "%.1f MB at rest after, peak %.1f MB\n",
                 num("rss_found_kb") / 1024, num("rss_loaded_kb") / 1024,
                 num("rss_after_kb") / 1024, num("rss_peak_kb") / 1024);
  }
  if (r.contains("dispatch_totals")) {
    std::fprintf(stderr, "  traced: the longest stalls and what ended in them\n");
    for (const QJsonValue stall : r.value("longest_stalls").toArray()) {
      const QJsonObject s = stall.toObject();
      std::fprintf(stderr,
                   "    %.1f ms at %.0f ms (GUI CPU %.1f ms, waiting for a CPU %.1f ms, %lld "
                   "blocks, %lld major faults)\n",
                   s.value("ms").toDouble(), s.value("at_ms").toDouble(),
                   s.value("gui_cpu_ms").toDouble(), s.value("cpu_wait_ms").toDouble(),
                   static_cast<long long>(s.value("blocks").toInteger()),
                   static_cast<long long>(s.value("major_faults").toInteger()));
      for (const QJsonValue kind : s.value("handlers").toArray()) PrintKind(kind, 6);
    }
    std::fprintf(stderr, "  traced: time per kind of dispatch during the run\n");
    for (const QJsonValue total : r.value("dispatch_totals").toArray()) PrintKind(total, 4);
  }
  if (!r.value("ok").toBool()) {
    std::fprintf(stderr, "  FAILED: %s\n", r.value("error").toString().toUtf8().constData());
  }
}

int RunBench(const char* self, const Options& options) {
  const int64_t deadlineNs = MonotonicNs() + int64_t{options.timeoutSeconds} * 1000000000;
  TempFolder folder;
  const std::string dir = folder.Path().string() + "/";
  WriteProgramFolder(folder.Path(), options.kb);

  std::vector<std::string> simArgs{"--units",    std::to_string(options.units), "--config-dir", dir,
                                   "--flash-kb", std::to_string(kChipFlashKb)};
  if (options.lineRate) simArgs.push_back("--line-rate");
  Child sim(options.sim, simArgs);
  QJsonObject result{
      {"units", options.units}, {"kb", options.kb}, {"line_rate", options.lineRate},
      {"chip", kChip},          {"ok", false},      {"load_average_before", LoadAverage()}};
  if (!AwaitReady(sim, deadlineNs)) {
    result["error"] = QStringLiteral("the simulator %1 did not get ready")
                          .arg(QString::fromStdString(options.sim));
  } else {
    const std::string bareLoopGaps = dir + "bare-loop-gaps.txt";
    Child bareLoop(self, {kBareLoopOption, bareLoopGaps});
    // The window's own bound is shorter, so that it still reports what it measured.
    const int64_t windowSeconds = std::max<int64_t>(5, MsLeft(deadlineNs) / 1000 - 5);
    Child window(self,
                 {kWindowRunOption, dir, dir + "image.hex", kChip, std::to_string(options.units),
                  std::to_string(windowSeconds), options.trace ? "trace" : "plain"});
    std::string output;
    const bool ended = Collect(window, sim, deadlineNs, output);
    const QJsonObject measured = LastJsonLine(output);
    for (auto item = measured.begin(); item != measured.end(); ++item) {
      result[item.key()] = item.value();
    }
    if (measured.contains("first_paint_monotonic_ns")) {
      result["spawn_to_first_paint_ms"] =
          static_cast<double>(measured.value("first_paint_monotonic_ns").toInteger() -
                              window.SpawnedNs()) /
          1e6;
    }
    const int status = ended ? window.Wait() : -1;
    bareLoop.Signal(SIGTERM);
    if (bareLoop.Wait() == 0) {
      AddBareLoopFigures(ReadLoopGaps(bareLoopGaps), ReadLoopGaps(dir + kWindowGapsFile), result);
    }
    if (!ended) {
      result["ok"] = false;
      result["error"] = stopSignal != 0 ? QStringLiteral("stopped")
                                        : QStringLiteral("no end within the time bound");
    } else if (measured.isEmpty()) {
      result["ok"] = false;
      result["error"] =
          QStringLiteral("the window process ended with %1 and no figures").arg(status);
    } else if (status != 0) {
      result["ok"] = false;
    }
  }
  result["load_average_after"] = LoadAverage();
  std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  PrintSummary(result);
  return result.value("ok").toBool() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  WindowRunSetup setup;
  setup.sinceMain.start();
  setup.mainMonotonicNs = MonotonicNs();

  if (argc == 8 && std::strcmp(argv[1], kWindowRunOption) == 0) {
    setup.dir = argv[2];
    setup.image = argv[3];
    setup.chip = argv[4];
    setup.units = std::atoi(argv[5]);
    setup.timeoutSeconds = std::atoi(argv[6]);
    setup.trace = std::strcmp(argv[7], "trace") == 0;
    return RunWindow(argv[0], setup);
  }

  if (argc == 3 && std::strcmp(argv[1], kBareLoopOption) == 0) {
    return RunBareLoop(argv[0], argv[2]);
  }

  const Options options = ParseOptions(argc, argv);
  struct sigaction stop {};
  stop.sa_handler = NoteStop;  // no restart: the waits see the signal
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
  // Without a display the window draws into memory; a caller's own platform choice stands.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  try {
    return RunBench(std::filesystem::read_symlink("/proc/self/exe").c_str(), options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "window_bench: %s\n", failure.what());
    return 1;
  }
}
