#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/operator.h"
#include "link/unit_link.h"

namespace tarvek::cli {

// The units' progress bars on the terminal, and the lines that pass them. In place (standard
// output is a terminal), the bars of the units taking part stand as one line each below
// everything printed, and every printed line goes above them; they are redrawn when a line is
// printed and otherwise at most every kRedrawInterval. Plain (a pipe or a file), a bar prints a
// line of its own each time it reaches another quarter of its range.
class ProgressDisplay {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  ProgressDisplay(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Writes one line to `stream` (standard output or standard error) above the bars.
  void PrintLine(std::FILE* stream, std::string_view text);

  // From now on the unit's bar is shown, labelled "C<unit + 1> <port>".
  void ShowUnit(int unit, std::string_view port);
  void GaugeChanged(int unit, int progress, int maximum, GaugeColour colour);
  // A word that replaces the bar's state ("hung up").
  void SetNote(int unit, std::string_view note);

  // Redraws changed bars when the redraw interval has passed.
  void Refresh();
  // Draws the bars a last time and leaves them where they are; later lines go below them.
  void Finish();

 private:
  struct Bar {
    bool shown = false;
    std::string label;
    int progress = 0;
    int maximum = 0;
    GaugeColour colour = GaugeColour::Blue;
    std::string note;
    int quarter = 0;  // plain: the last quarter printed
  };

  std::string BarLine(const Bar& bar) const;
  void EraseBars();
  void DrawBars();
  void PrintQuarter(int unit);

  std::FILE* out_;
  bool inPlace_;
  std::array<Bar, kMaxUnits> bars_{};
  int drawnLines_ = 0;  // bar lines now on the screen below the cursor's line
  bool changed_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tarvek::cli
