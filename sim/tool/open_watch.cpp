/*
 * Wraps a non-blocking inotify descriptor that reports when watched paths are opened and closed.
 * Add registers a path, and TakeEvents drains every pending record, reducing each to its watch
 * number and whether it was an open or a close.
 */
#include "sim/tool/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvek::sim::tool {

OpenWatch::OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!fd_.Valid()) throw std::system_error(errno, std::generic_category(), "inotify_init1");
}

int OpenWatch::Add(const std::string& path) {
  return ::inotify_add_watch(fd_.Get(), path.c_str(), IN_OPEN | IN_CLOSE);
}

std::vector<OpenWatch::Event> OpenWatch::TakeEvents() {
  std::vector<Event> events;
  alignas(inotify_event) char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
    // On the non-blocking descriptor, a read returns -1 once the queue is empty, which ends the
    // drain; a read error ends it too.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      // Each record is the fixed header plus event.len name bytes. The header is copied out rather
      // than read in place, and the offset steps over the name.
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_OPEN) events.push_back(Event{event.wd, true});
      if (event.mask & IN_CLOSE) events.push_back(Event{event.wd, false});
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return events;
}

}  // namespace tarvek::sim::tool
