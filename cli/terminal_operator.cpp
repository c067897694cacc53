/*
 * Implements the headless operator: log lines are written to out_, boxes and questions to err_,
 * and both go through the progress display once one is set. Messages, errors, load warnings and
 * line-error questions each count as a problem. Questions are answered from Choices, and every
 * logged line is passed to LineShown in its window form, whether or not it is printed.
 */
#include "cli/terminal_operator.h"

#include "cli/progress_display.h"
#include "core/log_line.h"

namespace tarvek::cli {

std::tm TerminalOperator::Now() const {
  // A clock given in Choices takes precedence over the system clock.
  return choices_.clock != nullptr ? choices_.clock->Now() : systemClock_.Now();
}

void TerminalOperator::PrintLine(std::FILE* stream, std::string_view text) {
  if (display_ != nullptr) {
    display_->PrintLine(stream, text);
    return;
  }
  // Without a display, the text and a newline are written directly.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  // Whoever reads the two streams together sees them in the order they were written.
  if (stream == err_ || choices_.TimedLines) std::fflush(stream);
}

void TerminalOperator::Log(std::string_view text) {
  // The production log has the window's form of every line, printed or not.
  const std::string line = WindowLogLine(Now(), text);
  LineShown(line);
  if (!choices_.PrintLog) return;
  // TimedLines prints the "> TIME text" form; otherwise the bare text is printed.
  PrintLine(out_, choices_.TimedLines ? std::string_view(line) : text);
}

void TerminalOperator::LogDirect(std::string_view text) {
  LineShown(text);
  if (choices_.PrintLog) PrintLine(out_, text);
}

void TerminalOperator::LogUnit(int unit, std::string_view text) {
  const std::string line = UnitLogLine(Now(), unit, text);
  LineShown(line);
  if (!choices_.PrintLog) return;
  if (choices_.TimedLines) {
    PrintLine(out_, line);
  } else {
    // Untimed unit lines count units from 1: unit 2 gives "C3 : text".
    PrintLine(out_, "C" + std::to_string(unit + 1) + " : " + std::string(text));
  }
}

void TerminalOperator::ShowMessage(std::string_view text) {
  ++problems_;
  // Flushing out_ first keeps the earlier log lines ahead of this one when both streams reach one
  // terminal.
  std::fflush(out_);
  PrintLine(err_, text);
}

void TerminalOperator::ShowError(std::string_view text) {
  ++problems_;
  Complain(text);
}

void TerminalOperator::WarnLoad(std::string_view text) {
  ++problems_;
  // The window logs it: so does the production log.
  LineShown(WindowLogLine(Now(), text));
  std::fflush(out_);
  PrintLine(err_, text);
}

LineErrorAnswer TerminalOperator::AskLineError(std::string_view text) {
  ++problems_;
  std::fflush(out_);
  PrintLine(err_, text);
  // Ok is returned unless AbortOnLineError is set; in that case aborted_ is set as well.
  if (!choices_.AbortOnLineError) return LineErrorAnswer::Ok;
  aborted_ = true;
  return LineErrorAnswer::Abort;
}

uint32_t TerminalOperator::AskBinOffset(uint32_t current) {
  // An unset BinOffset keeps the current offset.
  return choices_.BinOffset.value_or(current);
}

VerifyMismatchAnswer TerminalOperator::AskVerifyMismatch(std::string_view text) {
  std::fflush(out_);
  PrintLine(err_, text);
  // The mismatch is not counted in problems_.
  return VerifyMismatchAnswer::Abort;
}

void TerminalOperator::GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) {
  // Without a display, gauge changes are dropped.
  if (display_ != nullptr) display_->GaugeChanged(unit, progress, maximum, colour);
}

bool TerminalOperator::AskContinueSerialNumbers(std::string_view text) {
  std::fflush(out_);
  PrintLine(err_, "tarvek-ifn-cli: " + std::string(text) +
                      (choices_.SnContinue ? " (--sn-continue: yes)" : " (no: see --sn-continue)"));
  return choices_.SnContinue;
}

void TerminalOperator::Complain(std::string_view text) {
  std::fflush(out_);
  PrintLine(err_, "tarvek-ifn-cli: " + std::string(text));
}

}  // namespace tarvek::cli
