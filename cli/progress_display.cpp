/*
 * Shows the units' progress live on a terminal, or as log lines to a pipe. In place, EraseBars
 * moves the cursor up over the drawnLines_ lines that DrawBars last wrote and clears them, so
 * PrintLine, Refresh and Finish each erase and redraw. Plain, GaugeChanged prints one line per
 * quarter reached and SetNote prints its note at once. Finish leaves in-place mode and hides every
 * bar, so later calls print only once ShowUnit shows a bar again.
 */
#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "core/str_printf.h"

namespace tarvek::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr int kQuarters = 4;
// Used when the terminal does not say how wide it is.
constexpr size_t kDefaultColumns = 80;

int Percent(int progress, int maximum) {
  // Integer percent, clamped to 0 to 100; a zero or negative maximum shows 0. Example: 37 of 150
  // gives 3700 / 150 = 24.
  return maximum > 0 ? std::clamp(progress * 100 / maximum, 0, 100) : 0;
}

size_t TerminalColumns(std::FILE* out) {
  winsize size{};
  // A failed query (the stream is not a terminal) or a zero width falls back to 80 columns.
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

void WriteLine(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void ProgressDisplay::PrintLine(std::FILE* stream, std::string_view text) {
  // The bars are erased and standard output flushed before the line is written, so a line sent to
  // standard error cannot land among bar text still buffered.
  if (inPlace_) {
    EraseBars();
    std::fflush(out_);
  }
  WriteLine(stream, text);
  if (inPlace_) DrawBars();
}

void ProgressDisplay::ShowUnit(int unit, std::string_view port) {
  if (!ValidPort(unit)) return;
  Bar& bar = bars_[unit];
  bar.shown = true;
  bar.label = StrPrintf("C%-2d %-14s", unit + 1, std::string(port).c_str());
  changed_ = true;
}

void ProgressDisplay::GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) {
  if (!ValidPort(unit)) return;
  Bar& bar = bars_[unit];
  // A changed maximum or a drop in progress marks a new run, such as the next operation starting
  // again at 0.
  const bool newRun = maximum != bar.maximum || progress < bar.progress;
  bar.progress = progress;
  bar.maximum = maximum;
  bar.colour = colour;
  changed_ = true;
  if (inPlace_ || !bar.shown) return;
  // Example: 75 of 200 gives 300 / 200 = 1, the first quarter.
  const int quarter = maximum > 0 ? std::clamp(progress * kQuarters / maximum, 0, kQuarters) : 0;
  // The last printed quarter is reset to the current one, capped at 3. A run that starts partway
  // prints nothing until it reaches the next quarter, while one that starts full still prints
  // 100%.
  if (newRun) bar.quarter = std::min(quarter, kQuarters - 1);
  if (quarter > bar.quarter) {
    bar.quarter = quarter;
    PrintQuarter(unit);
  }
}

void ProgressDisplay::SetNote(int unit, std::string_view note) {
  if (!ValidPort(unit)) return;
  bars_[unit].note = note;
  changed_ = true;
  if (!inPlace_ && bars_[unit].shown) WriteLine(out_, bars_[unit].label + " " + bars_[unit].note);
}

void ProgressDisplay::Refresh() {
  if (!inPlace_ || !changed_) return;
  // Refresh is rate-limited by lastDraw_; PrintLine and Finish redraw regardless of the interval.
  if (std::chrono::steady_clock::now() - lastDraw_ < kRedrawInterval) return;
  EraseBars();
  DrawBars();
}

void ProgressDisplay::Finish() {
  if (inPlace_) {
    EraseBars();
    DrawBars();
  }
  // Clearing the count leaves the last bars on screen, because a later EraseBars then has nothing
  // to remove.
  drawnLines_ = 0;
  inPlace_ = false;
  for (Bar& bar : bars_) bar.shown = false;
}

std::string ProgressDisplay::BarLine(const Bar& bar) const {
  const int percent = Percent(bar.progress, bar.maximum);
  // Example: 24 percent fills 24 * 30 / 100 = 7 of the 30 cells.
  const int filled = percent * kBarWidth / 100;
  std::string state = bar.note;
  // A note takes the place of "failed" on a red bar.
  if (state.empty() && bar.colour == GaugeColour::Red) state = "failed";
  return bar.label + " [" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
         StrPrintf("%3d%%", percent) + (state.empty() ? "" : " " + state);
}

void ProgressDisplay::EraseBars() {
  if (drawnLines_ == 0) return;
  // Up to the first bar's line, then clear from there to the end of the screen.
  std::fprintf(out_, "\x1b[%dA\r\x1b[J", drawnLines_);
  drawnLines_ = 0;
}

void ProgressDisplay::DrawBars() {
  const size_t columns = TerminalColumns(out_);
  for (const Bar& bar : bars_) {
    if (!bar.shown) continue;
    std::string line = BarLine(bar);
    // A line that wrapped would break the count of lines to go back up.
    if (line.size() >= columns) line.resize(columns - 1);
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    ++drawnLines_;
  }
  std::fflush(out_);
  changed_ = false;
  // Refresh measures its redraw interval from this time.
  lastDraw_ = std::chrono::steady_clock::now();
}

void ProgressDisplay::PrintQuarter(int unit) {
  const Bar& bar = bars_[unit];
  // The quarter times 25 gives 0, 25, 50, 75 or 100.
  std::string line = bar.label + StrPrintf(" %3d%%", bar.quarter * 100 / kQuarters);
  if (bar.colour == GaugeColour::Red) line += " failed";
  WriteLine(out_, line);
}

}  // namespace tarvek::cli
