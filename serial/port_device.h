#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "serial/port_claims.h"

namespace tarvek {

// The device path of a port name: "/dev/" + name for a bare name (ttyUSB0), the name itself when
// it is already a path.
std::string DevicePath(std::string_view portName);

// Why an exclusive open failed.
enum class PortOpenFailure {
  None,
  CannotOpen,     // no such device, no access, or another program holds it or has locked it
  NotCharDevice,  // opened, but not a character device
  NotTerminal,    // a character device without serial line settings
};

// An open port descriptor, with the lock file taken for it; closes itself.
class PortHandle {
 public:
  PortHandle() = default;
  explicit PortHandle(int fd) : fd_(fd) {}
  PortHandle(PortHandle&& other) noexcept
      : fd_(other.Release()), lockFile_(std::exchange(other.lockFile_, {})) {}
  PortHandle& operator=(PortHandle&& other) noexcept;
  PortHandle(const PortHandle&) = delete;
  PortHandle& operator=(const PortHandle&) = delete;
  ~PortHandle() { Close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The lock file removed at Close ("" for none).
  const std::string& LockFile() const { return lockFile_; }
  void SetLockFile(std::string path) { lockFile_ = std::move(path); }
  // Hands the descriptor over; the lock file stays with the handle.
  int Release();
  // Gives up exclusive use (so the next open of the device finds it free), closes and removes
  // the lock file.
  void Close();

 private:
  int fd_ = -1;
  std::string lockFile_;
};

// Opens a serial device for reading and writing, non-blocking, as no process's controlling
// terminal, and for this component alone. Terminal programs that use no kernel locking are kept
// to by their word: a UUCP lock file of a live process refuses the open before it is tried, and a
// terminal that another process has open is let go at once. The kernel's exclusive mode (TIOCEXCL)
// keeps out later opens by ordinary users, an exclusive advisory lock (flock) keeps out every
// other open that asks for it, by root too, including a second component of this program, and a
// lock file of this process (where a lock folder takes one) tells the terminal programs. The
// checks run in the order of the failures; `reason`, when given, is set to a few words on the
// failure ("No such file or directory", "in use by another program").
PortHandle OpenPortExclusive(const std::string& path, PortOpenFailure& failure,
                             const PortClaims& claims = {}, std::string* reason = nullptr);

// True when the device at `path` can be opened as OpenPortExclusive would, that is, no program
// holds it or has locked it. The descriptor is closed at once; no lock file is left behind.
bool PortAvailable(const std::string& path, const PortClaims& claims = {});

// Asks the driver to hand received bytes over at once instead of batching them (USB adapters
// otherwise wait up to 16 ms). False when the driver has no such setting.
bool RequestLowLatency(int fd);

}  // namespace tarvek
