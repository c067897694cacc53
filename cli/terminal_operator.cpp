#include "cli/terminal_operator.h"

#include <ctime>

#include "cli/progress_display.h"

namespace tarvek::cli {

namespace {

// The local time of day as the log shows it.
std::string TimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

void TerminalOperator::PrintLine(std::FILE* stream, std::string_view text) {
  if (display_ != nullptr) {
    display_->PrintLine(stream, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  // Whoever reads the two streams together sees them in the order they were written.
  if (stream == err_ || choices_.TimedLines) std::fflush(stream);
}

void TerminalOperator::Log(std::string_view text) {
  panelText_.clear();
  if (!choices_.PrintLog) return;
  if (!choices_.TimedLines || text.empty()) {
    PrintLine(out_, text);
    return;
  }
  PrintLine(out_, "> " + TimeOfDay() + " " + std::string(text));
}

void TerminalOperator::LogUnit(int unit, std::string_view text) {
  if (ValidPort(unit) && !panelText_.empty()) deviceInfo_[unit] = panelText_;
  panelText_.clear();
  if (!choices_.PrintLog) return;
  const std::string prefix = choices_.TimedLines ? "> " + TimeOfDay() + " " : std::string();
  PrintLine(out_, prefix + "C" + std::to_string(unit + 1) + " : " + std::string(text));
}

void TerminalOperator::ShowMessage(std::string_view text) {
  ++problems_;
  std::fflush(out_);
  PrintLine(err_, text);
}

void TerminalOperator::WarnLoad(std::string_view text) {
  ++problems_;
  std::fflush(out_);
  PrintLine(err_, text);
}

LineErrorAnswer TerminalOperator::AskLineError(std::string_view text) {
  ++problems_;
  std::fflush(out_);
  PrintLine(err_, text);
  if (!choices_.AbortOnLineError) return LineErrorAnswer::Ok;
  aborted_ = true;
  return LineErrorAnswer::Abort;
}

uint32_t TerminalOperator::AskBinOffset(uint32_t current) {
  return choices_.BinOffset.value_or(current);
}

VerifyMismatchAnswer TerminalOperator::AskVerifyMismatch(std::string_view text) {
  std::fflush(out_);
  PrintLine(err_, text);
  return VerifyMismatchAnswer::Abort;
}

void TerminalOperator::GaugeChanged(int unit, int progress, int maximum, GaugeColour colour) {
  if (display_ != nullptr) display_->GaugeChanged(unit, progress, maximum, colour);
}

void TerminalOperator::ShowDeviceInfo(std::string_view text) {
  panelText_ = text;
}

void TerminalOperator::Complain(std::string_view text) {
  std::fflush(out_);
  PrintLine(err_, "tarvek-ifn-cli: " + std::string(text));
}

}  // namespace tarvek::cli
