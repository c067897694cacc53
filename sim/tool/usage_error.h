#pragma once

#include <stdexcept>
#include <string>

namespace tarvek::sim::tool {

// A command line that makes no sense; the message is for the terminal.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarvek::sim::tool
