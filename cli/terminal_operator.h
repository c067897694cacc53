#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "core/operator.h"

namespace tarvek::cli {

// The operator of the headless companion: log lines go to standard output as plain lines (no time
// prefix), boxes to standard error, and questions are answered by the command line's choices.
class TerminalOperator : public Operator {
 public:
  struct Choices {
    bool PrintLog = true;
    bool AbortOnLineError = false;
    std::optional<uint32_t> BinOffset;  // the answer to the binary offset dialog
  };

  explicit TerminalOperator(Choices choices, std::FILE* out = stdout, std::FILE* err = stderr)
      : choices_(choices), out_(out), err_(err) {}

  void Log(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  LineErrorAnswer AskLineError(std::string_view text) override;
  uint32_t AskBinOffset(uint32_t current) override;

  // Something went wrong in the data: a bad line, a record outside the chip, a file too long.
  bool ProblemsMet() const { return problems_ > 0; }
  bool Aborted() const { return aborted_; }

 private:
  Choices choices_;
  std::FILE* out_;
  std::FILE* err_;
  int problems_ = 0;
  bool aborted_ = false;
};

}  // namespace tarvek::cli
