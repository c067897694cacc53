// The pure parts of the port mapping: device paths, termios flags, line error and modem values.

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include "serial/line_settings.h"
#include "serial/line_state_watch.h"
#include "serial/port_device.h"

namespace tarvek {
namespace {

TEST(DevicePath, BareNamesLiveInDevPathsStandAsTheyAre) {
  // Bare names get /dev/ in front, COM3 included, while names that start with a slash are kept
  // unchanged.
  EXPECT_EQ(DevicePath("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(DevicePath("COM3"), "/dev/COM3");
  EXPECT_EQ(DevicePath("/dev/pts/7"), "/dev/pts/7");
  EXPECT_EQ(DevicePath("/dev/serial/by-id/usb-FTDI-if00"), "/dev/serial/by-id/usb-FTDI-if00");
}

TEST(SpeedCode, KnownRatesOnly) {
  EXPECT_EQ(SpeedCode(1000000), static_cast<speed_t>(B1000000));
  EXPECT_EQ(SpeedCode(9600), static_cast<speed_t>(B9600));
  // Rates without a termios speed constant give nullopt, among them zero and 1000001, which is one
  // above a known rate.
  EXPECT_EQ(SpeedCode(0), std::nullopt);
  EXPECT_EQ(SpeedCode(1000001), std::nullopt);
}

TEST(BuildLineTermios, FramingAndFlowFlags) {
  struct Case {
    TByteSize size;
    TParity parity;
    TStopBits stop;
    // The expected bits of c_cflag after masking with CSIZE, PARENB, PARODD, CMSPAR and CSTOPB, so
    // other bits do not affect the comparison.
    tcflag_t cflag;  // under CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  };
  // 1.5 stop bits maps to CSTOPB like 2. Mark parity is PARENB | PARODD | CMSPAR, and Space drops
  // PARODD.
  const Case cases[] = {
      {TByteSize::_8, TParity::None, TStopBits::_2, CS8 | CSTOPB},
      {TByteSize::_8, TParity::None, TStopBits::_1, CS8},
      {TByteSize::_7, TParity::Odd, TStopBits::_1, CS7 | PARENB | PARODD},
      {TByteSize::_6, TParity::Even, TStopBits::_1_5, CS6 | PARENB | CSTOPB},
      {TByteSize::_5, TParity::Mark, TStopBits::_1, CS5 | PARENB | PARODD | CMSPAR},
      {TByteSize::_8, TParity::Space, TStopBits::_2, CS8 | PARENB | CMSPAR | CSTOPB},
  };
  termios current{};
  // A speed of 9600 on the starting termios lets the test check that building the line settings
  // keeps the current speed.
  cfsetspeed(&current, B9600);
  for (const auto& c : cases) {
    LineSettings s;
    s.ByteSize = c.size;
    s.Parity = c.parity;
    s.StopBits = c.stop;
    const termios t = BuildLineTermios(current, s);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag);
    // CREAD and CLOCAL are set whatever the framing is.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  }

  LineSettings flow;
  flow.Outx_XonXoffFlow = false;
  flow.Inx_XonXoffFlow = true;
  flow.ParityCheck = true;
  flow.RtsControl = TRtsControl::RtsHandshake;
  flow.XonChar = 0x21;
  flow.XoffChar = 0x23;
  const termios t = BuildLineTermios(current, flow);
  // Only input XON/XOFF and parity checking are on, so IXON stays clear because output flow is
  // off; the zero c_lflag and c_oflag below mean raw mode.
  EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IXOFF | INPCK));
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  // XonChar goes to VSTART and XoffChar to VSTOP.
  EXPECT_EQ(t.c_cc[VSTART], 0x21);
  EXPECT_EQ(t.c_cc[VSTOP], 0x23);
  EXPECT_EQ(t.c_lflag, 0u);
  EXPECT_EQ(t.c_oflag, 0u);
}

TEST(LineErrorFlags, EachMovedCounterSetsItsFlag) {
  const serial_icounter_struct before{};
  struct Case {
    // A pointer to member lets one loop move each counter in turn.
    int serial_icounter_struct::*counter;
    uint32_t flag;
  };
  const Case cases[] = {
      {&serial_icounter_struct::buf_overrun, 0x0001}, {&serial_icounter_struct::overrun, 0x0002},
      {&serial_icounter_struct::parity, 0x0004},      {&serial_icounter_struct::frame, 0x0008},
      {&serial_icounter_struct::brk, 0x0010},
  };
  uint32_t all = 0;
  serial_icounter_struct everything = before;
  for (const auto& c : cases) {
    serial_icounter_struct after = before;
    after.*c.counter += 3;
    everything.*c.counter += 1;
    // A counter that moved by 3 on its own sets only its own flag.
    EXPECT_EQ(LineErrorFlags(before, after), c.flag);
    all |= c.flag;
  }
  // Moving all five counters by one sets all five flags, ORed together.
  EXPECT_EQ(LineErrorFlags(before, everything), all);
  // Traffic and modem line counters are not line errors.
  serial_icounter_struct traffic = before;
  // Byte counts and modem-line counters moving leave the flags at zero.
  traffic.rx = 100;
  traffic.tx = 100;
  traffic.dcd = 1;
  EXPECT_EQ(LineErrorFlags(before, traffic), 0u);
}

TEST(ModemEventValue, CarrierChangesAndRingComingOn) {
  struct Case {
    int before;
    int after;
    uint32_t event;
  };
  // A carrier change in either direction gives 8 and a ring coming on gives 4, so both together
  // give 12, while a ring going off gives 0 and CTS or DSR changes give 0.
  const Case cases[] = {
      {0, TIOCM_CAR, 8},
      {TIOCM_CAR, 0, 8},
      {0, TIOCM_RNG, 4},
      {TIOCM_RNG, 0, 0},
      {0, TIOCM_CAR | TIOCM_RNG, 12},
      {TIOCM_CTS, TIOCM_DSR, 0},
      {TIOCM_CAR, TIOCM_CAR, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ModemEventValue(c.before, c.after), c.event);
}

}  // namespace
}  // namespace tarvek
