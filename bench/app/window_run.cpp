#include "bench/app/window_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMetaEnum>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "app/widgets/info_log_view.h"
#include "app/widgets/unit_gauge.h"
#include "app/window/main_window.h"
#include "bench/app/loop_gaps.h"
#include "bench/app/machine_stops.h"
#include "core/chip_selection.h"
#include "core/clock.h"

namespace {

constexpr int kProbeIntervalMs = 1;
// Long enough for the last redraws after a run (the bars follow every 40 ms) to settle.
constexpr int kRestMs = 1000;
constexpr const char* kSuccessLine = " : 编程操作成功！";

double Ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

int64_t ClockNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      long kb = -1;
      value >> kb;
      return kb;
    }
  }
  return -1;
}

// The process's start in CLOCK_BOOTTIME nanoseconds, from /proc/self/stat (in clock ticks, so
// only to 1/100 s on most systems), or -1.
int64_t ProcessStartBootNs() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  // Fields after the name start with the third (state); the start time is the 22nd.
  std::istringstream fields(text.substr(nameEnd + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) {
      const long ticksPerSecond = sysconf(_SC_CLK_TCK);
      if (ticksPerSecond <= 0) return -1;
      const long long ticks = std::stoll(field);
      return ticks * (1000000000LL / ticksPerSecond);
    }
  }
  return -1;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Merge(QJsonObject& into, const QJsonObject& from) {
  for (auto item = from.begin(); item != from.end(); ++item) into[item.key()] = item.value();
}

// Runs the event loop until `done` holds or `deadline` passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(5);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  check.start();
  loop.exec();
  return done();
}

void Rest(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The GUI thread's CPU time, and from the scheduler's statistics its time spent waiting for a
// CPU (none without them), in nanoseconds. The statistics' own CPU time is only brought up to
// date at the scheduler's ticks, so the thread's CPU clock gives that.
class ThreadTimes {
 public:
  ThreadTimes() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ThreadTimes(const ThreadTimes&) = delete;
  ThreadTimes& operator=(const ThreadTimes&) = delete;
  ~ThreadTimes() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool HasWait() const { return fd_ >= 0; }
  // Page faults that waited for the disk, and the times the thread gave up its CPU (to block).
  static void Count(int64_t& majorFaults, int64_t& blocks) {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    majorFaults = usage.ru_majflt;
    blocks = usage.ru_nvcsw;
  }

  void Read(int64_t& cpuNs, int64_t& waitNs) const {
    cpuNs = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    waitNs = ReadyWaitNs(fd_);
  }

 private:
  int fd_;
};

// With --trace: every event the application dispatches from its loop, timed with the GUI
// thread's CPU time and the paints it ran inside, so that a stall can be put down to the handler
// that filled it (the window's 10 ms timer with the station's tick and the bars, the ports'
// queued notifications, a repaint).
class TracingApplication : public QApplication {
 public:
  struct Dispatch {
    int64_t startNs;
    int64_t endNs;
    int64_t cpuNs;
    int64_t paintNs;
    QString what;
  };
  struct Total {
    qint64 count = 0;
    int64_t ns = 0;
    int64_t maxNs = 0;
    int64_t cpuNs = 0;
    int64_t paintNs = 0;
  };

  TracingApplication(int& argc, char** argv, const QElapsedTimer& clock)
      : QApplication(argc, argv), clock_(clock) {}

  void Record(bool on) {
    recording_ = on;
    if (on) {
      dispatches_.clear();
      totals_.clear();
    }
  }

  bool notify(QObject* receiver, QEvent* event) override {
    const bool paint = event->type() == QEvent::Paint;
    if (!recording_ || (depth_ > 0 && (!paint || inPaint_))) {
      return QApplication::notify(receiver, event);
    }
    if (depth_ > 0) {
      // A paint inside a handler: the bars' synchronous repaint, or the repaint of an update.
      inPaint_ = true;
      const int64_t start = clock_.nsecsElapsed();
      const bool result = QApplication::notify(receiver, event);
      paintNs_ += clock_.nsecsElapsed() - start;
      inPaint_ = false;
      return result;
    }
    // Named before the dispatch: a deferred delete ends its receiver.
    QString what = Describe(receiver, event);
    paintNs_ = 0;
    ++depth_;
    const int64_t cpu = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = clock_.nsecsElapsed();
    const bool result = QApplication::notify(receiver, event);
    const int64_t end = clock_.nsecsElapsed();
    const int64_t cpuNs = ClockNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
    --depth_;
    Total& total = totals_[what];
    ++total.count;
    total.ns += end - start;
    total.maxNs = std::max(total.maxNs, end - start);
    total.cpuNs += cpuNs;
    total.paintNs += paintNs_;
    dispatches_.push_back({start, end, cpuNs, paintNs_, std::move(what)});
    return result;
  }

  // What ended within (fromNs, toNs], by kind, the most first: a stall is one long handler or a
  // run of short ones that never lets the loop reach its timers.
  QJsonArray Within(int64_t fromNs, int64_t toNs) const {
    QHash<QString, Total> kinds;
    for (const Dispatch& d : dispatches_) {
      if (d.endNs <= fromNs || d.endNs > toNs) continue;
      Total& kind = kinds[d.what];
      ++kind.count;
      kind.ns += d.endNs - d.startNs;
      kind.maxNs = std::max(kind.maxNs, d.endNs - d.startNs);
      kind.cpuNs += d.cpuNs;
      kind.paintNs += d.paintNs;
    }
    return Listed(kinds, 3);
  }

  // Time per kind of dispatch, the most first.
  QJsonArray Totals() const { return Listed(totals_, 10); }

 private:
  static QJsonArray Listed(const QHash<QString, Total>& totals, size_t most) {
    std::vector<std::pair<QString, Total>> sorted;
    for (auto item = totals.begin(); item != totals.end(); ++item) {
      sorted.emplace_back(item.key(), item.value());
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
    QJsonArray list;
    for (size_t i = 0; i < std::min(most, sorted.size()); ++i) {
      const Total& t = sorted[i].second;
      list.append(QJsonObject{{"what", sorted[i].first},
                              {"count", t.count},
                              {"total_ms", Ms(t.ns)},
                              {"max_ms", Ms(t.maxNs)},
                              {"gui_cpu_ms", Ms(t.cpuNs)},
                              {"paint_ms", Ms(t.paintNs)}});
    }
    return list;
  }

  static QString Describe(QObject* receiver, QEvent* event) {
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    QString what = type != nullptr ? QString::fromLatin1(type) : QString::number(event->type());
    what += QStringLiteral(" to ") + QString::fromLatin1(receiver->metaObject()->className());
    if (const auto* timer = qobject_cast<QTimer*>(receiver)) {
      what += QStringLiteral(" %1 ms").arg(timer->interval());
    } else if (!receiver->objectName().isEmpty()) {
      what += QStringLiteral(" ") + receiver->objectName();
    }
    return what;
  }

  const QElapsedTimer& clock_;
  bool recording_ = false;
  int depth_ = 0;
  bool inPaint_ = false;
  int64_t paintNs_ = 0;
  std::vector<Dispatch> dispatches_;
  QHash<QString, Total> totals_;
};

// The event loop's delays: a 1 ms precise timer notes by how much each timeout comes later than
// the one before plus its interval, which is what the loop spent on something else. On a shared
// machine some of that is the GUI thread waiting for a CPU; the scheduler's count of that wait
// separates it, so that the program's own stalls (its work, or its blocking) show apart.
class StallProbe {
 public:
  // `clockStartMonotonicNs`: the monotonic clock when `clock` started.
  StallProbe(const QElapsedTimer& clock, int64_t clockStartMonotonicNs,
             const TracingApplication* trace)
      : clock_(clock),
        clockStartMonotonicNs_(clockStartMonotonicNs),
        trace_(trace),
        machine_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kProbeIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Timeout(); });
  }

  // `onTimeout` runs after each note, for a condition that needs the same resolution.
  void Start(std::function<void()> onTimeout = {}) {
    onTimeout_ = std::move(onTimeout);
    gaps_.clear();
    startNs_ = lastNs_ = clock_.nsecsElapsed();
    times_.Read(lastCpuNs_, lastWaitNs_);
    ThreadTimes::Count(lastFaults_, lastBlocks_);
    lastOnCpu_ = sched_getcpu();
    machine_.Begin();
    timer_.start();
  }
  void Stop() {
    timer_.stop();
    machine_.End();
  }

  QJsonObject Figures(const QString& prefix) const {
    QJsonObject figures;
    const auto summarise = [&](const QString& name, auto value) {
      std::vector<int64_t> late;
      late.reserve(gaps_.size());
      for (const Gap& gap : gaps_) late.push_back(value(gap));
      SummariseStalls(prefix + name, std::move(late), figures);
    };
    summarise(QStringLiteral("stall"), [](const Gap& gap) { return gap.lateNs; });
    if (times_.HasWait()) {
      summarise(QStringLiteral("own_stall"),
                [](const Gap& gap) { return std::max<int64_t>(0, gap.lateNs - gap.waitNs); });
      // A stop of the machine while the GUI thread was ready to run counts in both its wait and
      // the stop; nothing tells how far they overlap, so only the larger is taken off and the
      // figure errs on the program's side.
      summarise(QStringLiteral("program_stall"), [this](const Gap& gap) {
        return std::max<int64_t>(0, gap.lateNs - std::max(gap.waitNs, MachineStood(gap)));
      });
    }
    figures[prefix + "machine_stop_max_ms"] = Ms(machine_.LongestNs());
    figures[prefix + "machine_stops_over_16ms"] = static_cast<qint64>(machine_.CountOver(16000000));
    figures[prefix + "stall_samples"] = static_cast<qint64>(gaps_.size());
    // The longest ones, with when they ended from the probe's start and what filled them.
    std::vector<Gap> longest = gaps_;
    const size_t shown = std::min<size_t>(5, longest.size());
    std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(shown),
                      longest.end(),
                      [](const Gap& a, const Gap& b) { return a.lateNs > b.lateNs; });
    QJsonArray list;
    for (size_t i = 0; i < shown; ++i) {
      QJsonObject stall{
          {"ms", Ms(longest[i].lateNs)},
          {"at_ms", Ms(longest[i].atNs)},
          {"gui_cpu_ms", Ms(longest[i].cpuNs)},
          {"cpu_wait_ms", Ms(longest[i].waitNs)},
          {"machine_stood_ms", Ms(MachineStood(longest[i]))},
          {"major_faults", static_cast<qint64>(longest[i].majorFaults)},
          {"blocks", static_cast<qint64>(longest[i].blocks)},
          // for matching a profiler's samples (perf record -k CLOCK_MONOTONIC)
          {"end_monotonic_ns", static_cast<qint64>(clockStartMonotonicNs_ + longest[i].toNs)}};
      if (trace_ != nullptr) {
        const QJsonArray handlers = trace_->Within(longest[i].fromNs, longest[i].toNs);
        if (!handlers.isEmpty()) stall["handlers"] = handlers;
      }
      list.append(stall);
    }
    figures[prefix + "longest_stalls"] = list;
    return figures;
  }

  // Every gap since Start, on the monotonic clock, to be laid beside another loop's.
  std::vector<LoopGap> MonotonicGaps() const {
    std::vector<LoopGap> gaps;
    gaps.reserve(gaps_.size());
    for (const Gap& gap : gaps_) gaps.push_back({clockStartMonotonicNs_ + gap.toNs, gap.lateNs});
    return gaps;
  }

 private:
  struct Gap {
    int64_t lateNs;  // the gap less the interval
    int64_t atNs;    // its end, from the start
    int64_t cpuNs;   // the GUI thread's CPU time in the gap
    int64_t waitNs;  // its time waiting for a CPU in the gap
    int64_t fromNs;  // the gap on the clock from main
    int64_t toNs;
    int64_t majorFaults;
    int64_t blocks;
    int cpuBefore;  // the CPU the GUI thread ran on at the gap's start and at its end
    int cpuAfter;
  };

  // The part of a gap the whole machine stood still, by the witness thread.
  // The GUI thread may have moved between CPUs in the gap: only what both CPUs it was seen on
  // stood still counts.
  int64_t MachineStood(const Gap& gap) const {
    const int64_t from = gap.fromNs + int64_t{kProbeIntervalMs} * 1000000;
    const int64_t atStart = machine_.Within(gap.cpuBefore, from, gap.toNs);
    return gap.cpuAfter == gap.cpuBefore
               ? atStart
               : std::min(atStart, machine_.Within(gap.cpuAfter, from, gap.toNs));
  }

  void Timeout() {
    const int64_t now = clock_.nsecsElapsed();
    int64_t cpu = 0;
    int64_t wait = 0;
    times_.Read(cpu, wait);
    int64_t faults = 0;
    int64_t blocks = 0;
    ThreadTimes::Count(faults, blocks);
    const int onCpu = sched_getcpu();
    gaps_.push_back({std::max<int64_t>(0, now - lastNs_ - int64_t{kProbeIntervalMs} * 1000000),
                     now - startNs_, cpu - lastCpuNs_, wait - lastWaitNs_, lastNs_, now,
                     faults - lastFaults_, blocks - lastBlocks_, lastOnCpu_, onCpu});
    lastOnCpu_ = onCpu;
    lastFaults_ = faults;
    lastBlocks_ = blocks;
    lastNs_ = now;
    lastCpuNs_ = cpu;
    lastWaitNs_ = wait;
    if (onTimeout_) onTimeout_();
  }

  const QElapsedTimer& clock_;
  const int64_t clockStartMonotonicNs_;
  const TracingApplication* trace_;
  MachineStops machine_;
  ThreadTimes times_;
  QTimer timer_;
  std::function<void()> onTimeout_;
  int64_t startNs_ = 0;
  int64_t lastNs_ = 0;
  int64_t lastCpuNs_ = 0;
  int64_t lastWaitNs_ = 0;
  int64_t lastFaults_ = 0;
  int64_t lastBlocks_ = 0;
  int lastOnCpu_ = -1;
  std::vector<Gap> gaps_;
};

// The window's first paint: the first paint event of the window or one of its widgets, and the
// moment the event loop comes back from drawing them all.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget& window, const QElapsedTimer& clock) : window_(window), clock_(clock) {
    qApp->installEventFilter(this);
  }
  ~FirstPaint() override { qApp->removeEventFilter(this); }

  bool Painted() const { return paintedNs_ >= 0; }
  int64_t PaintedNs() const { return paintedNs_; }
  int64_t PaintedMonotonicNs() const { return paintedMonotonicNs_; }
  int64_t PaintedBootNs() const { return paintedBootNs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!queued_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
      queued_ = true;
      // Runs once the repaint in progress, with every widget of the window, has ended.
      QTimer::singleShot(0, this, [this] {
        paintedNs_ = clock_.nsecsElapsed();
        paintedMonotonicNs_ = MonotonicNs();
        paintedBootNs_ = ClockNs(CLOCK_BOOTTIME);
        qApp->removeEventFilter(this);
      });
    }
    return false;
  }

 private:
  QWidget& window_;
  const QElapsedTimer& clock_;
  bool queued_ = false;
  int64_t paintedNs_ = -1;
  int64_t paintedMonotonicNs_ = -1;
  int64_t paintedBootNs_ = -1;
};

}  // namespace

int64_t MonotonicNs() {
  return ClockNs(CLOCK_MONOTONIC);
}

int RunWindow(const char* programName, WindowRunSetup& setup) {
  const QElapsedTimer& clock = setup.sinceMain;
  const QDeadlineTimer deadline(std::chrono::seconds(setup.timeoutSeconds));
  QJsonObject out;
  QString error;
  const auto report = [&] {
    out["ok"] = error.isEmpty();
    if (!error.isEmpty()) out["error"] = error;
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return error.isEmpty() ? 0 : 1;
  };

  // The window writes the decoded flash driver into its working folder.
  if (chdir(setup.dir.c_str()) != 0) {
    error = QStringLiteral("cannot enter ") + QString::fromStdString(setup.dir);
    return report();
  }
  // Qt sees no option of ours.
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  std::unique_ptr<QApplication> app;
  TracingApplication* trace = nullptr;
  if (setup.trace) {
    app = std::make_unique<TracingApplication>(argc, argv, clock);
    trace = static_cast<TracingApplication*>(app.get());
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  out["application_ms"] = Ms(clock.nsecsElapsed());

  tarvek::SystemClock systemClock;
  MainWindow window(setup.dir, systemClock);
  tarvek::Station& station = window.Station();
  out["constructed_ms"] = Ms(clock.nsecsElapsed());

  // A box would wait for an operator: each one is noted, closed, and fails the run.
  QStringList boxes;
  QTimer boxWatch;
  boxWatch.setInterval(50);
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      boxes << (label != nullptr ? label->text() : box->windowTitle());
      box->close();
    }
  });
  boxWatch.start();

  // ---- start-up: shown, painted, the units found
  auto firstPaint = std::make_unique<FirstPaint>(window, clock);
  window.show();  // the show event, with the window's initialisation, runs in here
  out["show_returned_ms"] = Ms(clock.nsecsElapsed());
  if (!WaitUntil([&] { return firstPaint->Painted(); }, deadline)) {
    error = QStringLiteral("the window was never painted");
    return report();
  }
  out["first_paint_ms"] = Ms(firstPaint->PaintedNs());
  out["first_paint_monotonic_ns"] = static_cast<qint64>(firstPaint->PaintedMonotonicNs());
  if (const int64_t started = ProcessStartBootNs(); started >= 0) {
    out["process_start_to_first_paint_ms"] = Ms(firstPaint->PaintedBootNs() - started);
  }
  out["main_monotonic_ns"] = static_cast<qint64>(setup.mainMonotonicNs);
  firstPaint.reset();

  StallProbe probe(clock, setup.mainMonotonicNs, trace);
  probe.Start();
  const bool found = WaitUntil(
      [&] {
        return station.State().units.FoundCount >= setup.units && !station.StartupTimerActive();
      },
      deadline);
  probe.Stop();
  if (!found) {
    error = QStringLiteral("%1 of %2 units found")
                .arg(int{station.State().units.FoundCount})
                .arg(setup.units);
    return report();
  }
  out["units_found_ms"] = Ms(clock.nsecsElapsed());
  Merge(out, probe.Figures(QStringLiteral("search_")));
  Rest(kRestMs);
  out["rss_found_kb"] = static_cast<qint64>(StatusKb("VmRSS"));

  // ---- the chip and the file, as the chip dialog and the load command leave them
  tarvek::StationState& state = station.State();
  if (const auto refused = tarvek::SelectCatalogueChip(state.chip, *state.images, setup.chip)) {
    error = QString::fromStdString(*refused);
    return report();
  }
  window.ApplyChipName(state.chip.ChipName);
  if (!station.LoadObjectFile(setup.image) || station.JobProblems() != 0 || !boxes.isEmpty()) {
    error = QStringLiteral("the file did not load cleanly: ") + boxes.join(QStringLiteral("; "));
    return report();
  }
  Rest(200);
  out["rss_loaded_kb"] = static_cast<qint64>(StatusKb("VmRSS"));

  // ---- the auto program, with the probe from the command on
  int64_t startNs = 0;
  int64_t endNs = -1;
  probe.Start([&] {
    if (endNs < 0 && !station.AnyRunning()) endNs = clock.nsecsElapsed();
  });
  if (trace != nullptr) trace->Record(true);
  const double threadCpu = CpuSeconds(RUSAGE_THREAD);
  const double processCpu = CpuSeconds(RUSAGE_SELF);
  startNs = clock.nsecsElapsed();
  out["run_start_monotonic_ns"] = static_cast<qint64>(MonotonicNs());
  window.RunCommand(tarvek::UnitCommand::AutoProgram);
  out["run_command_ms"] = Ms(clock.nsecsElapsed() - startNs);
  if (!station.AnyRunning()) {
    probe.Stop();
    error = QStringLiteral("the auto program did not start: ") + boxes.join(QStringLiteral("; "));
    return report();
  }
  const bool ended = WaitUntil([&] { return endNs >= 0; }, deadline);
  // The last bars are drawn by the window's timer after the end: their redraw counts too.
  if (ended) Rest(100);
  probe.Stop();
  out["run_end_monotonic_ns"] = static_cast<qint64>(MonotonicNs());
  if (!WriteLoopGaps(setup.dir + kWindowGapsFile, probe.MonotonicGaps())) {
    error = QStringLiteral("cannot write the loop's gaps");
    return report();
  }
  out["gui_thread_cpu_s"] = CpuSeconds(RUSAGE_THREAD) - threadCpu;
  out["process_cpu_s"] = CpuSeconds(RUSAGE_SELF) - processCpu;
  Merge(out, probe.Figures(QString()));
  if (trace != nullptr) {
    trace->Record(false);
    out["dispatch_totals"] = trace->Totals();
  }
  if (!ended) {
    error = QStringLiteral("the auto program did not end in time");
    return report();
  }
  out["operation_s"] = Ms(endNs - startNs) / 1000.0;

  int successes = 0;
  for (const QString& line : window.InfoMemo->Lines()) {
    if (line.endsWith(QString::fromUtf8(kSuccessLine))) ++successes;
  }
  out["successes"] = successes;
  int fullBars = 0;
  for (int unit = 0; unit < setup.units; ++unit) {
    const UnitGauge* bar = window.Gauges[static_cast<size_t>(unit)];
    if (bar->Maximum() > 0 && bar->Progress() == bar->Maximum()) ++fullBars;
  }
  out["full_bars"] = fullBars;
  out["log_lines"] = window.InfoMemo->LineCount();

  Rest(kRestMs);
  out["rss_after_kb"] = static_cast<qint64>(StatusKb("VmRSS"));
  out["rss_peak_kb"] = static_cast<qint64>(StatusKb("VmHWM"));

  if (!boxes.isEmpty()) {
    error = QStringLiteral("boxes: ") + boxes.join(QStringLiteral("; "));
  } else if (successes != setup.units || fullBars != setup.units) {
    error = QStringLiteral("%1 of %2 units programmed").arg(successes).arg(setup.units);
  }
  boxWatch.stop();
  return report();
}
