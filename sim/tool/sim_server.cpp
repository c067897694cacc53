#include "sim/tool/sim_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "sim/sim_chip.h"

namespace tarvek::sim::tool {

namespace {

using std::chrono::milliseconds;

constexpr size_t kConsoleLineLimit = 4096;

LinkTiming TimingOf(const ToolOptions& options) {
  LinkTiming timing;
  if (options.lineRate) timing.byteTime = kLinkByteTime;
  timing.flashPerBlock = milliseconds(options.FlashMsPerBlock());
  timing.chipReadKbPerS = options.ChipReadKbPerS();
  return timing;
}

timespec TimeoutUntil(TimePoint wake, TimePoint now) {
  const auto wait = std::max(Nanoseconds(0), wake - now);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((wait - seconds).count())};
}

}  // namespace

SimServer::SimServer(const ToolOptions& options)
    : start_(Clock::now()), insertEveryMs_(options.insertEveryMs) {
  // The line's timetable is in microseconds; the default timer slack of 50 us would blur it.
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  // Started in the background of an interactive shell, a read of the console would stop the
  // whole simulator; ignored, the read fails instead and the console is given up.
  ::signal(SIGTTIN, SIG_IGN);
  const LinkTiming timing = TimingOf(options);
  for (int k = 0; k < options.unitCount; ++k) {
    units_.push_back(std::make_unique<ServedUnit>(k + 1, options.units[k], timing, start_));
    const int watch = openWatch_.Add(units_.back()->DevicePath());
    units_.back()->Terminal().SetOpensWatched(watch >= 0);
    watchOfUnit_.push_back(watch);
  }
  if (insertEveryMs_ > 0) nextInsert_ = start_ + milliseconds(insertEveryMs_);
  if (options.exitAfterSeconds) exitAt_ = start_ + std::chrono::seconds(*options.exitAfterSeconds);
}

std::vector<std::string> SimServer::DevicePaths() const {
  std::vector<std::string> paths;
  for (const auto& unit : units_) paths.push_back(unit->DevicePath());
  return paths;
}

void SimServer::Run() {
  while (!stopping_) {
    const TimePoint now = Clock::now();
    if (exitAt_ && now >= *exitAt_) break;
    // A host's open is noted before its first bytes are written, so taking the opens here, after
    // the bytes were read and before anything is answered, never finds a reply for a port that
    // seems closed; a poll can report the bytes before the open.
    TakeWatchEvents();
    for (const auto& unit : units_) unit->Service(now);
    InsertWhenDue(now);
    Poll(now);
  }
}

std::optional<TimePoint> SimServer::NextWake() const {
  std::optional<TimePoint> wake;
  const auto consider = [&wake](std::optional<TimePoint> at) {
    if (at && (!wake || *at < *wake)) wake = at;
  };
  for (const auto& unit : units_) consider(unit->NextWake());
  consider(nextInsert_);
  consider(exitAt_);
  return wake;
}

void SimServer::Poll(TimePoint now) {
  std::vector<pollfd> fds;
  fds.push_back({signals_.Fd(), POLLIN, 0});
  fds.push_back({openWatch_.Fd(), POLLIN, 0});
  fds.push_back({consoleOpen_ ? STDIN_FILENO : -1, POLLIN, 0});
  const size_t firstUnit = fds.size();
  for (const auto& unit : units_) {
    const auto events = static_cast<short>(POLLIN | (unit->OutputWaiting() ? POLLOUT : 0));
    fds.push_back({unit->Master(), events, 0});
  }

  const auto wake = NextWake();
  const timespec timeout = wake ? TimeoutUntil(*wake, now) : timespec{};
  if (::ppoll(fds.data(), fds.size(), wake ? &timeout : nullptr, nullptr) <= 0) return;

  const TimePoint polled = Clock::now();
  if (fds[0].revents != 0 && signals_.Take()) {
    stopping_ = true;
    return;
  }
  if (fds[2].revents != 0) TakeConsoleInput(polled);
  for (size_t k = 0; k < units_.size(); ++k) {
    const short revents = fds[firstUnit + k].revents;
    if (revents & POLLIN) units_[k]->ReadHost(polled);
    if (revents & POLLOUT) units_[k]->WriteHost();
  }
}

void SimServer::TakeWatchEvents() {
  for (const OpenWatch::Event& event : openWatch_.TakeEvents()) {
    const auto unit = std::find(watchOfUnit_.begin(), watchOfUnit_.end(), event.watch);
    if (unit == watchOfUnit_.end()) continue;
    PseudoTerminal& terminal = units_[static_cast<size_t>(unit - watchOfUnit_.begin())]->Terminal();
    if (event.opened) {
      terminal.NoteHostOpened();
    } else {
      terminal.NoteHostClosed();
    }
  }
  for (const auto& unit : units_) unit->Terminal().SettleOpens();
}

void SimServer::TakeConsoleInput(TimePoint now) {
  char buffer[1024];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    consoleOpen_ = false;  // end of input: the simulator goes on without a console
    return;
  }
  consoleLine_.append(buffer, static_cast<size_t>(n));
  size_t newline;
  while ((newline = consoleLine_.find('\n')) != std::string::npos) {
    const ParsedConsoleLine parsed =
        ParseConsoleLine(std::string_view(consoleLine_).substr(0, newline));
    consoleLine_.erase(0, newline + 1);
    if (parsed.command) RunConsoleCommand(*parsed.command, now);
    if (!parsed.error.empty()) std::fprintf(stderr, "tarvek-unit-sim: %s\n", parsed.error.c_str());
  }
  if (consoleLine_.size() > kConsoleLineLimit) consoleLine_.clear();
}

void SimServer::RunConsoleCommand(const ConsoleCommand& command, TimePoint now) {
  if (command.verb == ConsoleCommand::Verb::kQuit) {
    stopping_ = true;
    return;
  }
  for (size_t k = 0; k < units_.size(); ++k) {
    if (!command.units.test(k)) continue;
    ServedUnit& unit = *units_[k];
    switch (command.verb) {
      case ConsoleCommand::Verb::kInsert:
        unit.InsertFreshChip(now);
        break;
      case ConsoleCommand::Verb::kStart:
        unit.PressStartKey(now);
        break;
      case ConsoleCommand::Verb::kRemove:
        unit.RemoveChip();
        break;
      case ConsoleCommand::Verb::kSerials: {
        std::string line = "serials " + std::to_string(k + 1) + ":";
        for (const uint32_t serial : unit.SerialsGiven()) line += " " + std::to_string(serial);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        break;
      }
      case ConsoleCommand::Verb::kChip: {
        const auto flash = unit.ChipFlash();
        std::printf("chip %zu: %zu %016llx\n", k + 1, flash.size(),
                    static_cast<unsigned long long>(ContentDigest(flash)));
        std::fflush(stdout);
        break;
      }
      case ConsoleCommand::Verb::kFrames:
        // Between two services of the units: whatever a frame taken so far made the unit send
        // is counted.
        std::printf("frames %zu: taken %u, sent %llu, held %d\n", k + 1, unit.FramesTaken(),
                    static_cast<unsigned long long>(unit.BytesSent()), unit.HoldsReply() ? 1 : 0);
        std::fflush(stdout);
        break;
      case ConsoleCommand::Verb::kQuit:
        break;
    }
  }
}

// Off-line units get a new chip on every period; a unit whose job waits for the start key has it
// pressed, so both kinds of job keep programming.
void SimServer::InsertWhenDue(TimePoint now) {
  if (!nextInsert_ || now < *nextInsert_) return;
  for (const auto& unit : units_) {
    if (!unit->OfflineMode()) continue;
    unit->InsertFreshChip(now);
    if (!unit->DetectsChips()) unit->PressStartKey(now);
  }
  while (*nextInsert_ <= now) *nextInsert_ += milliseconds(insertEveryMs_);
}

}  // namespace tarvek::sim::tool
