#include "serial/line_settings.h"

#include <errno.h>
#include <sys/ioctl.h>

#include <array>
#include <utility>

namespace tarvek {

namespace {

constexpr std::array<std::pair<uint32_t, speed_t>, 30> kSpeedCodes{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// The flags that carry line settings, compared after writing them.
constexpr tcflag_t kCheckedControlFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
constexpr tcflag_t kCheckedInputFlags = INPCK | IXON | IXOFF;

tcflag_t CharacterSize(TByteSize size) {
  switch (size) {
    case TByteSize::_5:
      return CS5;
    case TByteSize::_6:
      return CS6;
    case TByteSize::_7:
      return CS7;
    case TByteSize::_8:
      break;
  }
  return CS8;
}

tcflag_t ParityFlags(TParity parity) {
  switch (parity) {
    case TParity::None:
      break;
    case TParity::Odd:
      return PARENB | PARODD;
    case TParity::Even:
      return PARENB;
    case TParity::Mark:
      return PARENB | CMSPAR | PARODD;
    case TParity::Space:
      return PARENB | CMSPAR;
  }
  return 0;
}

// Raises or lowers a modem line. A driver without modem lines answers ENOTTY or EINVAL: there is
// nothing to drive, so that counts as done.
bool DriveModemLine(int fd, int line, bool active) {
  if (::ioctl(fd, active ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

bool DriveModemLines(int fd, const LineSettings& s) {
  bool ok = true;
  // There is no DTR handshake on this side; the line stays raised as for DtrEnable.
  ok = DriveModemLine(fd, TIOCM_DTR, s.DtrControl != TDtrControl::DtrDisable) && ok;
  // With RtsHandshake the driver drives RTS itself (CRTSCTS); RtsTransmissionAvailable has no
  // counterpart, and RTS stays as it is.
  if (s.RtsControl == TRtsControl::RtsEnable || s.RtsControl == TRtsControl::RtsDisable) {
    ok = DriveModemLine(fd, TIOCM_RTS, s.RtsControl == TRtsControl::RtsEnable) && ok;
  }
  return ok;
}

}  // namespace

std::optional<speed_t> SpeedCode(uint32_t baudRate) {
  for (const auto& [rate, code] : kSpeedCodes) {
    if (rate == baudRate) return code;
  }
  return std::nullopt;
}

termios BuildLineTermios(const termios& current, const LineSettings& s) {
  termios t = current;
  const speed_t speed = cfgetospeed(&current);
  t.c_iflag = 0;
  if (s.ParityCheck) t.c_iflag |= INPCK;
  if (s.Outx_XonXoffFlow) t.c_iflag |= IXON;
  if (s.Inx_XonXoffFlow) t.c_iflag |= IXOFF;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CREAD | CLOCAL | CharacterSize(s.ByteSize) | ParityFlags(s.Parity);
  if (s.StopBits != TStopBits::_1) t.c_cflag |= CSTOPB;
  if (s.Outx_CtsFlow || s.RtsControl == TRtsControl::RtsHandshake) t.c_cflag |= CRTSCTS;
  t.c_cc[VSTART] = static_cast<cc_t>(s.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(s.XoffChar);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetspeed(&t, speed);
  return t;
}

bool ApplyLineSettings(int fd, const LineSettings& settings) {
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return false;
  termios wanted = BuildLineTermios(current, settings);
  const auto speed = SpeedCode(settings.BaudRate);
  if (speed) cfsetspeed(&wanted, *speed);
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) return false;
  const bool linesDriven = DriveModemLines(fd, settings);

  // Drivers may quietly adjust what they cannot do; only what reads back counts.
  termios actual{};
  if (::tcgetattr(fd, &actual) != 0) return false;
  return speed && linesDriven && cfgetospeed(&actual) == *speed && cfgetispeed(&actual) == *speed &&
         (actual.c_cflag & kCheckedControlFlags) == (wanted.c_cflag & kCheckedControlFlags) &&
         (actual.c_iflag & kCheckedInputFlags) == (wanted.c_iflag & kCheckedInputFlags);
}

}  // namespace tarvek
