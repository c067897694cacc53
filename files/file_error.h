#pragma once

#include <stdexcept>
#include <string>

namespace tarvek {

// A file that cannot be opened, read or written. It stops the command that met it; the message
// names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tarvek
