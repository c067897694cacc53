#include "serial/port_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace tarvek {

std::string DevicePath(std::string_view portName) {
  if (!portName.empty() && portName.front() == '/') return std::string(portName);
  return "/dev/" + std::string(portName);
}

PortHandle& PortHandle::operator=(PortHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
    lockFile_ = std::exchange(other.lockFile_, {});
  }
  return *this;
}

int PortHandle::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void PortHandle::Close() {
  if (fd_ >= 0) {
    // The exclusive mode belongs to the device, not to this descriptor: a pseudo-terminal keeps
    // it after the close while its other side stays open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  ReleaseLockFile(lockFile_);
  lockFile_.clear();
}

namespace {

std::string SystemReason(int error) {
  return std::system_category().message(error);
}

PortHandle OpenUnclaimed(const std::string& path, PortOpenFailure& failure,
                         const PortClaims& claims, std::string& reason) {
  failure = PortOpenFailure::CannotOpen;
  // A locked port is not even opened: opening a serial line can move its modem lines.
  if (LockedByAnother(claims, path)) {
    reason = "locked by another program";
    return {};
  }
  PortHandle port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port.valid()) {
    reason = SystemReason(errno);
    return {};
  }
  if (::flock(port.fd(), LOCK_EX | LOCK_NB) != 0) {
    reason = errno == EWOULDBLOCK ? "in use by another program" : SystemReason(errno);
    // Not ours to touch: the holder's exclusive mode must stay.
    ::close(port.Release());
    return {};
  }
  struct stat info {};
  if (::fstat(port.fd(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    failure = PortOpenFailure::NotCharDevice;
    reason = "not a character device";
    return {};
  }
  termios settings{};
  if (::tcgetattr(port.fd(), &settings) != 0) {
    failure = PortOpenFailure::NotTerminal;
    reason = "not a serial line";
    return {};
  }
  // Only a terminal's other users matter, and joining them changed nothing on the line: the
  // lines went up with their open.
  if (OpenedByAnother(claims, path)) {
    failure = PortOpenFailure::CannotOpen;
    reason = "open in another program";
    ::close(port.Release());
    return {};
  }
  if (::ioctl(port.fd(), TIOCEXCL) != 0) {
    failure = PortOpenFailure::NotTerminal;
    reason = SystemReason(errno);
    return {};
  }
  failure = PortOpenFailure::None;
  reason.clear();
  return port;
}

}  // namespace

PortHandle OpenPortExclusive(const std::string& path, PortOpenFailure& failure,
                             const PortClaims& claims, std::string* reason) {
  std::string why;
  PortHandle port = OpenUnclaimed(path, failure, claims, why);
  if (reason != nullptr) *reason = std::move(why);
  if (port.valid()) port.SetLockFile(TakeLockFile(claims, path));
  return port;
}

bool PortAvailable(const std::string& path, const PortClaims& claims) {
  PortOpenFailure failure = PortOpenFailure::None;
  std::string reason;
  PortHandle port = OpenUnclaimed(path, failure, claims, reason);
  return port.valid();
}

bool RequestLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return true;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

}  // namespace tarvek
