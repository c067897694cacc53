#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/operator.h"
#include "link/unit_link.h"

namespace tarvek::cli {

class ProgressDisplay;

// The operator of the headless companion: log lines go to standard output, boxes to standard
// error, and questions are answered by the command line's choices. The file verbs print plain log
// lines; the unit verbs print them as the window's log shows them ("> TIME text", "> TIME Cn :
// text") and pass the progress bars and every line through a ProgressDisplay.
class TerminalOperator : public Operator {
 public:
  struct Choices {
    bool PrintLog = true;
    bool AbortOnLineError = false;
    std::optional<uint32_t> BinOffset;  // the answer to the binary offset dialog
    bool TimedLines = false;            // the window's "> TIME " in front of every log line
    const Clock* clock = nullptr;       // the time of timed lines; the system's when null
    bool SnContinue = false;            // the answer to the serial-number ledger's question
  };

  explicit TerminalOperator(Choices choices, std::FILE* out = stdout, std::FILE* err = stderr)
      : choices_(choices), out_(out), err_(err) {}

  // Lines and bars go through `display` from now on (null: straight to the streams).
  void UseDisplay(ProgressDisplay* display) { display_ = display; }

  void Log(std::string_view text) override;
  // As it stands, timed lines or not.
  void LogDirect(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  // Printed as the companion's own complaint: the error stopped what was asked for.
  void ShowError(std::string_view text) override;
  // On standard error, counted as a problem: data that will not be programmed is a bad load.
  void WarnLoad(std::string_view text) override;
  LineErrorAnswer AskLineError(std::string_view text) override;
  uint32_t AskBinOffset(uint32_t current) override;
  void LogUnit(int unit, std::string_view text) override;
  // Shown on standard error, answered Abort: nobody is there to say Yes.
  VerifyMismatchAnswer AskVerifyMismatch(std::string_view text) override;
  void GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) override;
  // Shown on standard error, answered by --sn-continue.
  bool AskContinueSerialNumbers(std::string_view text) override;

  // Something went wrong in the data: a bad line, a record outside the chip or reaching past its
  // memory, a file too long.
  bool ProblemsMet() const { return problems_ > 0; }
  bool Aborted() const { return aborted_; }

  // Writes a line of the companion's own to standard error, past the progress bars.
  void Complain(std::string_view text);

 private:
  void PrintLine(std::FILE* stream, std::string_view text);

  std::tm Now() const;

  Choices choices_;
  SystemClock systemClock_;
  std::FILE* out_;
  std::FILE* err_;
  ProgressDisplay* display_ = nullptr;
  int problems_ = 0;
  bool aborted_ = false;
};

}  // namespace tarvek::cli
