// The progress bars on a terminal and in a log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/progress_display.h"

namespace tarvek::cli {
namespace {

// A stream whose text the test reads back.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  std::string Text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

// The text with every run of blanks made one: the columns' widths are not the point here.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (const char c : text) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  return squeezed;
}

TEST(ProgressDisplayPlain, EachRunOfABarPrintsEveryQuarterOnce) {
  Capture out;
  ProgressDisplay display(out.file(), false);
  display.GaugeChanged(1, 3, 8, GaugeColour::Blue);  // not shown yet: no line
  display.ShowUnit(0, "/dev/pts/7");
  for (int progress = 0; progress <= 8; ++progress) {
    display.GaugeChanged(0, progress, 8, GaugeColour::Blue);
    display.GaugeChanged(0, progress, 8, GaugeColour::Blue);
  }
  // The next step of the operation starts its bar anew, and ends as a failure.
  display.GaugeChanged(0, 4, 50, GaugeColour::Blue);
  display.GaugeChanged(0, 50, 50, GaugeColour::Red);
  EXPECT_EQ(Squeezed(out.Text()),
            "C1 /dev/pts/7 25%\n"
            "C1 /dev/pts/7 50%\n"
            "C1 /dev/pts/7 75%\n"
            "C1 /dev/pts/7 100%\n"
            "C1 /dev/pts/7 100% failed\n");
}

TEST(ProgressDisplayInPlace, LinesGoAboveTheBarsWhichAreRedrawnBelowThem) {
  Capture out;
  ProgressDisplay display(out.file(), true);
  display.PrintLine(out.file(), "before");
  display.ShowUnit(0, "a");
  display.ShowUnit(2, "b");
  display.GaugeChanged(2, 1, 2, GaugeColour::Red);
  display.PrintLine(out.file(), "first");
  display.PrintLine(out.file(), "second");
  display.SetNote(0, "hung up");
  display.Finish();
  display.PrintLine(out.file(), "after");

  const std::string bars =
      "C1 a [..............................] 0% hung up\n"
      "C3 b [###############...............] 50% failed\n";
  const std::string barsBefore =
      "C1 a [..............................] 0%\n"
      "C3 b [###############...............] 50% failed\n";
  const std::string up = "\x1b[2A\r\x1b[J";
  EXPECT_EQ(Squeezed(out.Text()),
            "before\nfirst\n" + barsBefore + up + "second\n" + barsBefore + up + bars + "after\n");
}

}  // namespace
}  // namespace tarvek::cli
