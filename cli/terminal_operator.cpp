#include "cli/terminal_operator.h"

namespace tarvek::cli {

namespace {

void PrintLine(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace

void TerminalOperator::Log(std::string_view text) {
  if (choices_.PrintLog) PrintLine(out_, text);
}

void TerminalOperator::ShowMessage(std::string_view text) {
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

}  // namespace tarvek::cli
