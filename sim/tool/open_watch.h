#pragma once

#include <string>
#include <vector>

#include "sim/tool/unique_fd.h"

namespace tarvek::sim::tool {

// Tells when other programs open and close device files (inotify). A watch sees the opens and
// closes that happen after it was added.
class OpenWatch {
 public:
  // Throws std::system_error when inotify is not available.
  OpenWatch();

  // The watch number of `path`, or -1 when it cannot be watched.
  int Add(const std::string& path);
  int Fd() const { return fd_.Get(); }

  struct Event {
    int watch;
    bool opened;  // else closed
  };
  // Everything that happened since the last call, in order; empty when nothing did.
  std::vector<Event> TakeEvents();

 private:
  UniqueFd fd_;
};

}  // namespace tarvek::sim::tool
