// The line settings as the port reads them back. A pseudo-terminal keeps the settings of its port
// side, and its master reads them; it forces eight data bits and clears the parity enable, but
// keeps the odd-parity flag, which therefore stands for the parity here.

#include <gtest/gtest.h>

#include <termios.h>

#include "tests/serial/comm_fixture.h"

namespace tarvek::testing {
namespace {

termios PortSettings(const PseudoTerminal& pty) {
  termios t{};
  EXPECT_EQ(::tcgetattr(pty.master(), &t), 0);
  return t;
}

TEST_F(CommTest, OpenSetsRawEightNoneTwoAtOneMegabaudWithoutFlowControl) {
  comm.OpenPort();
  const termios t = PortSettings(pty);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1000000));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1000000));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST_F(CommTest, BaudRateAppliesAtOnceParityOnlyAtTheNextOpen) {
  comm.OpenPort();
  comm.SetBaudRate(115200);
  const termios afterBaudRate = PortSettings(pty);
  EXPECT_EQ(cfgetospeed(&afterBaudRate), static_cast<speed_t>(B115200));

  comm.SetParity(TParity::Odd);
  EXPECT_EQ(PortSettings(pty).c_cflag & PARODD, 0u);
  comm.ClosePort();
  comm.OpenPort();
  const termios t = PortSettings(pty);
  EXPECT_NE(t.c_cflag & PARODD, 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

TEST_F(CommTest, LineSettingsChangedWhileClosedApplyAtOpen) {
  comm.SetStopBits(TStopBits::_1);
  comm.SetOutx_XonXoffFlow(true);
  comm.OpenPort();
  const termios t = PortSettings(pty);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_iflag & IXON, 0u);
}

}  // namespace
}  // namespace tarvek::testing
