#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "serial/comm.h"
#include "serial/queued_notification_sink.h"
#include "tests/serial/pseudo_terminal.h"

namespace tarvek::testing {

// The values that the main window gives each of its ten components.
inline void ConfigureAsMainWindow(TComm& comm) {
  comm.SetBaudRate(1000000);
  comm.SetStopBits(TStopBits::_2);
  comm.SetDtrControl(TDtrControl::DtrDisable);
  comm.SetRtsControl(TRtsControl::RtsDisable);
  comm.SetTxContinueOnXoff(false);
  comm.SetOutx_XonXoffFlow(false);
  comm.SetInx_XonXoffFlow(false);
  comm.SetReadIntervalTimeout(3);
}

// What one component's events brought, in order.
struct EventLog {
  std::vector<std::vector<uint8_t>> blocks;  // OnReceiveData, one entry per call
  std::vector<uint8_t> received;             // the same bytes, joined
  bool blocksZeroTerminated = true;          // every Buffer had a zero byte behind it
  int hangups = 0;
  int sendEmpties = 0;
  std::vector<TComm*> senders;  // Sender of every event

  void Attach(TComm& comm) {
    comm.OnReceiveData = [this](TComm& sender, const uint8_t* buffer, uint16_t length) {
      senders.push_back(&sender);
      blocks.emplace_back(buffer, buffer + length);
      received.insert(received.end(), buffer, buffer + length);
      if (buffer[length] != 0) blocksZeroTerminated = false;
    };
    comm.OnRequestHangup = [this](TComm& sender) {
      senders.push_back(&sender);
      ++hangups;
    };
    comm.OnSendDataEmpty = [this](TComm& sender) {
      senders.push_back(&sender);
      ++sendEmpties;
    };
  }
};

// One component on one pseudo-terminal, with the test thread as the owner's thread.
class CommTest : public ::testing::Test {
 protected:
  CommTest() {
    ConfigureAsMainWindow(comm);
    comm.SetCommName(pty.PortPath());
    events.Attach(comm);
  }
  ~CommTest() override { comm.ClosePort(); }

  // Pumps the sink until `done` holds. The deadline only keeps a broken build from hanging; no
  // test depends on how fast anything happens.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      sink.WaitAndPump(std::chrono::milliseconds(10));
    }
    return true;
  }

  bool PumpUntilReceived(size_t count) {
    return PumpUntil([&] { return events.received.size() >= count; });
  }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(comm.SendData(bytes.data(), static_cast<uint16_t>(bytes.size())));
  }

  // Bytes go both ways unchanged, every byte value included.
  void ExpectExchangeWorks() {
    const auto out = EveryByteValue(300);
    Send(out);
    EXPECT_EQ(pty.Read(out.size()), out);
    const size_t before = events.received.size();
    const auto in = EveryByteValue(257);
    pty.Write(in);
    ASSERT_TRUE(PumpUntilReceived(before + in.size()));
    EXPECT_EQ(std::vector<uint8_t>(events.received.begin() + static_cast<long>(before),
                                   events.received.end()),
              in);
  }

  QueuedNotificationSink sink;
  PseudoTerminal pty;
  TComm comm{sink};
  EventLog events;
};

}  // namespace tarvek::testing
