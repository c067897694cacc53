#include "sim/tool/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace tarvek::sim::tool {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal()
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (!master_.Valid()) ThrowErrno("posix_openpt");
  if (::grantpt(master_.Get()) != 0) ThrowErrno("grantpt");
  if (::unlockpt(master_.Get()) != 0) ThrowErrno("unlockpt");
  std::array<char, 128> name{};
  if (::ptsname_r(master_.Get(), name.data(), name.size()) != 0) ThrowErrno("ptsname");
  path_ = name.data();
  slave_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!slave_.Valid()) ThrowErrno("open " + path_);
  ApplyRawSettings();
}

// Raw, so that the host's bytes pass untranslated and nothing is echoed back into the unit; the
// line settings of the real link for a host that does not set its own.
void PseudoTerminal::ApplyRawSettings() {
  termios settings{};
  if (::tcgetattr(slave_.Get(), &settings) != 0) ThrowErrno("tcgetattr " + path_);
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD | CSTOPB;
  ::cfsetspeed(&settings, B1000000);
  if (::tcsetattr(slave_.Get(), TCSANOW, &settings) != 0) ThrowErrno("tcsetattr " + path_);
}

void PseudoTerminal::NoteHostClosed() {
  if (hostOpens_ == 0) return;
  --hostOpens_;
  closedSinceSettled_ = true;
}

void PseudoTerminal::SettleOpens() {
  const bool released = closedSinceSettled_ && hostOpens_ == 0;
  closedSinceSettled_ = false;
  if (!released) return;
  ::ioctl(slave_.Get(), TIOCNXCL);
  ::tcflush(slave_.Get(), TCIFLUSH);
  ApplyRawSettings();
}

}  // namespace tarvek::sim::tool
