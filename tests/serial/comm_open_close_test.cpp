// Opening, refusing, closing and hanging up the serial component.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/str_printf.h"
#include "tests/serial/comm_fixture.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

std::string OpenErrorText(TComm& comm, std::string* reason = nullptr) {
  try {
    comm.OpenPort();
  } catch (const ECommsError& error) {
    if (reason != nullptr) *reason = error.Reason();
    return error.what();
  }
  return "(opened)";
}

TEST(CommOpenErrors, EachKindOfNonPortGetsItsTextAndLeavesTheComponentClosed) {
  TempDir dir;
  const std::string regularFile = dir.Write("not-a-port", "bytes");
  struct Case {
    std::string commName;
    std::string text;
    std::string reason;  // what the report of a search adds
  };
  const Case cases[] = {
      {dir.File("no-such-port"),
       StrPrintf("Error opening serial port:%s", dir.File("no-such-port").c_str()),
       "No such file or directory"},
      {"ttyTarvekNoSuchPort", "Error opening serial port:ttyTarvekNoSuchPort",
       "No such file or directory"},
      {"COM2", "Error opening serial port:COM2", "No such file or directory"},
      {regularFile, "File handle is not a comm handle ", "not a character device"},
      {dir.path().string(), StrPrintf("Error opening serial port:%s", dir.path().c_str()),
       "Is a directory"},
      // A character device without line settings.
      {"/dev/null", "Cannot setup comm buffer", "not a serial line"},
  };
  QueuedNotificationSink sink;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commName);
    TComm comm(sink);
    comm.SetCommName(c.commName);
    std::string reason;
    EXPECT_EQ(OpenErrorText(comm, &reason), c.text);
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(comm.IsOpen());
  }
}

TEST_F(CommTest, OpeningAnOpenComponentRaisesAndTheOpenPortKeepsWorking) {
  comm.OpenPort();
  EXPECT_EQ(OpenErrorText(comm), "This serial port already opened");
  EXPECT_TRUE(comm.IsOpen());
  ExpectExchangeWorks();
}

TEST_F(CommTest, APortHeldElsewhereIsRefusedAndTheHolderKeepsIt) {
  comm.OpenPort();
  TComm second(sink);
  second.SetCommName(pty.PortPath());
  std::string reason;
  EXPECT_EQ(OpenErrorText(second, &reason), "Error opening serial port:" + pty.PortPath());
  EXPECT_EQ(reason, "in use by another program");
  EXPECT_FALSE(second.IsOpen());
  ExpectExchangeWorks();

  // Once the holder lets go, the port is free.
  comm.ClosePort();
  second.OpenPort();
  EXPECT_TRUE(second.IsOpen());
}

TEST_F(CommTest, APortLockedByAnotherProgramIsRefused) {
  const int other = ::open(pty.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(OpenErrorText(comm), "Error opening serial port:" + pty.PortPath());
  ::close(other);
  comm.OpenPort();
  EXPECT_TRUE(comm.IsOpen());
}

TEST_F(CommTest, CloseRightAfterOpenEndsBothWorkersAndTheComponentOpensAgain) {
  comm.ClosePort();  // closed: nothing happens
  comm.OpenPort();
  comm.ClosePort();
  EXPECT_FALSE(comm.IsOpen());
  comm.ClosePort();
  comm.OpenPort();
  ExpectExchangeWorks();
}

TEST_F(CommTest, CloseWhileTheTransmitThreadWaitsForRoomReturns) {
  comm.OpenPort();
  // Far more than the pseudo-terminal holds, and nobody reads it.
  const auto block = EveryByteValue(60000);
  for (int i = 0; i < 4; ++i) Send(block);
  comm.ClosePort();
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_TRUE(comm.SendIdle());
  ::tcflush(pty.master(), TCIOFLUSH);
  comm.OpenPort();
  ExpectExchangeWorks();
}

TEST_F(CommTest, ManyOpenCloseCyclesLeaveAWorkingPort) {
  for (int cycle = 0; cycle < 200; ++cycle) {
    comm.OpenPort();
    const uint8_t byte = static_cast<uint8_t>(cycle);
    EXPECT_TRUE(comm.SendData(&byte, 1));
    comm.ClosePort();
    sink.Pump();
  }
  // Whatever the cycles left in the master is not part of the next exchange.
  ::tcflush(pty.master(), TCIOFLUSH);
  comm.OpenPort();
  ExpectExchangeWorks();
}

TEST_F(CommTest, TheOtherSideGoingAwayMidStreamRaisesHangupAndCloseReturns) {
  comm.OpenPort();
  // The main window's handler: close the port on a hang-up.
  comm.OnRequestHangup = [&](TComm& sender) {
    ++events.hangups;
    sender.ClosePort();
  };
  pty.Write(EveryByteValue(100));
  ASSERT_TRUE(PumpUntilReceived(100));
  // More than the pseudo-terminal holds, with nobody reading: the transmit thread is left waiting
  // for room when the other side goes.
  const auto block = EveryByteValue(60000);
  for (int i = 0; i < 4; ++i) Send(block);
  pty.CloseMaster();
  ASSERT_TRUE(PumpUntil([&] { return events.hangups > 0; }));
  EXPECT_FALSE(comm.IsOpen());
  // Both workers may have seen the failure; the port was closed after the first hang-up, so a
  // second one is not raised.
  sink.Pump();
  EXPECT_EQ(events.hangups, 1);
}

TEST(CommHangup, AHangupOfAnEarlierOpenDoesNotReachThePortOpenedAfterIt) {
  QueuedNotificationSink sink;
  PseudoTerminal first;
  PseudoTerminal second;
  TComm comm(sink);
  ConfigureAsMainWindow(comm);
  EventLog events;
  events.Attach(comm);
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      sink.WaitAndPump(std::chrono::milliseconds(10));
    }
    return done();
  };

  comm.SetCommName(first.PortPath());
  comm.OpenPort();
  // Once the idle notice is in, the transmit thread posts nothing more; the receive thread's
  // hang-up is then the only note to come.
  ASSERT_TRUE(pumpUntil([&] { return events.sendEmpties == 1; }));
  first.CloseMaster();
  ASSERT_TRUE(sink.WaitForPending(1, std::chrono::seconds(30)));

  comm.ClosePort();
  comm.SetCommName(second.PortPath());
  comm.OpenPort();
  ASSERT_TRUE(pumpUntil([&] { return events.sendEmpties == 2; }));
  EXPECT_EQ(events.hangups, 0);
  EXPECT_TRUE(comm.IsOpen());
  comm.ClosePort();
}

TEST(CommLifetime, NotesQueuedForADestroyedComponentAreDropped) {
  QueuedNotificationSink sink;
  PseudoTerminal pty;
  int events = 0;
  {
    TComm comm(sink);
    ConfigureAsMainWindow(comm);
    comm.SetCommName(pty.PortPath());
    comm.OnReceiveData = [&](TComm&, const uint8_t*, uint16_t) { ++events; };
    comm.OnSendDataEmpty = [&](TComm&) { ++events; };
    comm.OpenPort();
    pty.Write(EveryByteValue(10));
    ASSERT_TRUE(sink.WaitForPending(2, std::chrono::seconds(30)));
  }
  EXPECT_GE(sink.Pump(), 2u);
  EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace tarvek::testing
