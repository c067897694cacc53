#pragma once

#include "core/operator.h"

namespace tarvek {

// An operator nobody watches: it shows nothing and answers every question the way that lets the
// work go on (a bad line: OK; the offset dialog: the address it shows). For benchmarks, fuzzing
// and batch work where a person's answers are not wanted.
class QuietOperator : public Operator {
 public:
  void Log(std::string_view /*text*/) override {}
  void ShowMessage(std::string_view /*text*/) override {}
  LineErrorAnswer AskLineError(std::string_view /*text*/) override { return LineErrorAnswer::Ok; }
  uint32_t AskBinOffset(uint32_t current) override { return current; }
};

}  // namespace tarvek
