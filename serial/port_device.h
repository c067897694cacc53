#pragma once

#include <string>
#include <string_view>

namespace tarvek {

// The device path of a port name: "/dev/" + name for a bare name (ttyUSB0), the name itself when
// it is already a path.
std::string DevicePath(std::string_view portName);

// Why an exclusive open failed.
enum class PortOpenFailure {
  None,
  CannotOpen,     // no such device, no access, or another program holds it
  NotCharDevice,  // opened, but not a character device
  NotTerminal,    // a character device without serial line settings
};

// An open port descriptor; closes itself.
class PortHandle {
 public:
  PortHandle() = default;
  explicit PortHandle(int fd) : fd_(fd) {}
  PortHandle(PortHandle&& other) noexcept : fd_(other.Release()) {}
  PortHandle& operator=(PortHandle&& other) noexcept;
  PortHandle(const PortHandle&) = delete;
  PortHandle& operator=(const PortHandle&) = delete;
  ~PortHandle() { Close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  // Gives up exclusive use (so the next open of the device finds it free), then closes.
  void Close();

 private:
  int fd_ = -1;
};

// Opens a serial device for reading and writing, non-blocking, as no process's controlling
// terminal, and for this component alone: the kernel's exclusive mode (TIOCEXCL) keeps out later
// opens by ordinary users, and an exclusive advisory lock (flock) keeps out every other open that
// asks for it, by root too, including a second component of this program. The checks run in the
// order of the failures.
PortHandle OpenPortExclusive(const std::string& path, PortOpenFailure& failure);

// True when the device at `path` can be opened as OpenPortExclusive would, that is, no program
// holds it. The descriptor is closed at once.
bool PortAvailable(const std::string& path);

// Asks the driver to hand received bytes over at once instead of batching them (USB adapters
// otherwise wait up to 16 ms). False when the driver has no such setting.
bool RequestLowLatency(int fd);

}  // namespace tarvek
