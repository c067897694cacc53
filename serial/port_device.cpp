#include "serial/port_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tarvek {

std::string DevicePath(std::string_view portName) {
  if (!portName.empty() && portName.front() == '/') return std::string(portName);
  return "/dev/" + std::string(portName);
}

PortHandle& PortHandle::operator=(PortHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int PortHandle::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void PortHandle::Close() {
  if (fd_ < 0) return;
  // The exclusive mode belongs to the device, not to this descriptor: a pseudo-terminal keeps it
  // after the close while its other side stays open.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

PortHandle OpenPortExclusive(const std::string& path, PortOpenFailure& failure) {
  failure = PortOpenFailure::CannotOpen;
  PortHandle port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!port.valid()) return {};
  if (::flock(port.fd(), LOCK_EX | LOCK_NB) != 0) {
    // Not ours to touch: the holder's exclusive mode must stay.
    ::close(port.Release());
    return {};
  }
  struct stat info {};
  if (::fstat(port.fd(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    failure = PortOpenFailure::NotCharDevice;
    return {};
  }
  termios settings{};
  if (::tcgetattr(port.fd(), &settings) != 0) {
    failure = PortOpenFailure::NotTerminal;
    return {};
  }
  if (::ioctl(port.fd(), TIOCEXCL) != 0) {
    failure = PortOpenFailure::NotTerminal;
    return {};
  }
  failure = PortOpenFailure::None;
  return port;
}

bool PortAvailable(const std::string& path) {
  PortOpenFailure failure = PortOpenFailure::None;
  PortHandle port = OpenPortExclusive(path, failure);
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
