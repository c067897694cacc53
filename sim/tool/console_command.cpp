/*
 * Turns one console line into a verb and a unit set, or into the text of an error. The first word
 * picks the verb from a fixed table. The trimmed rest is parsed as a unit list, and "all" is used
 * when the rest is empty. quit alone refuses anything after it.
 */
#include "sim/tool/console_command.h"

#include <array>
#include <utility>

#include "sim/tool/usage_error.h"

namespace tarvek::sim::tool {

namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::array<std::pair<std::string_view, ConsoleCommand::Verb>, 7> kVerbs{{
    {"insert", ConsoleCommand::Verb::kInsert},
    {"start", ConsoleCommand::Verb::kStart},
    {"remove", ConsoleCommand::Verb::kRemove},
    {"quit", ConsoleCommand::Verb::kQuit},
    {"serials", ConsoleCommand::Verb::kSerials},
    {"chip", ConsoleCommand::Verb::kChip},
    {"frames", ConsoleCommand::Verb::kFrames},
}};

}  // namespace

ParsedConsoleLine ParseConsoleLine(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return {};
  // Only a space or a tab ends the word. For example, "start 2-3" gives the word "start" and the
  // rest "2-3".
  const size_t blank = line.find_first_of(" \t");
  const std::string_view word = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? "" : Trim(line.substr(blank));
  for (const auto& [name, verb] : kVerbs) {
    if (word != name) continue;
    if (verb == ConsoleCommand::Verb::kQuit) {
      if (!rest.empty()) return {std::nullopt, "quit takes no units"};
      return {ConsoleCommand{verb, {}}, ""};
    }
    try {
      return {ConsoleCommand{verb, ParseUnitSet(rest.empty() ? "all" : rest)}, ""};
    } catch (const UsageError& error) {
      return {std::nullopt, error.what()};
    }
  }
  // Matching is exact and case-sensitive, so "Start" ends up here.
  return {std::nullopt, "unknown command '" + std::string(word) +
                            "' (insert, start, remove, serials, chip, frames, quit)"};
}

}  // namespace tarvek::sim::tool
