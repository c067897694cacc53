// The serial component moving bytes over real pseudo-terminals.

#include <gtest/gtest.h>

#include <termios.h>

#include <memory>
#include <thread>

#include "serial/receive_worker.h"
#include "tests/serial/comm_fixture.h"

namespace tarvek::testing {
namespace {

// Opens the port, runs the fixture's round trip of 300 bytes out and 257 in, and checks that every
// block handed to OnReceiveData had a zero byte right behind its last byte.
TEST_F(CommTest, BytesGoBothWaysUnchangedEveryByteValueIncluded) {
  comm.OpenPort();
  ExpectExchangeWorks();
  EXPECT_TRUE(events.blocksZeroTerminated);
}

TEST_F(CommTest, ALongBurstArrivesInOrderInBlocksOfAtMost2048) {
  comm.OpenPort();
  const auto burst = EveryByteValue(5000);
  // The pseudo-terminal holds less than the burst, so the writer waits on the receive thread.
  std::thread writer([&] { pty.Write(burst); });
  // The log only grows as this thread pumps the sink, so the pumping runs while the writer thread
  // is still blocked on the full pseudo-terminal.
  const bool arrived = PumpUntilReceived(burst.size());
  // Joined before the ASSERT, because a failed ASSERT returns at once and destroying a joinable
  // std::thread calls std::terminate.
  writer.join();
  ASSERT_TRUE(arrived);

  EXPECT_EQ(events.received, burst);
  // 5000 bytes in blocks of at most 2048 need at least three blocks (2048 + 2048 + 904), so fewer
  // blocks would mean one went over the limit.
  EXPECT_GE(events.blocks.size(), 3u);
  for (const auto& block : events.blocks) {
    EXPECT_GE(block.size(), 1u);
    EXPECT_LE(block.size(), kReceiveBlockSize);
  }
  EXPECT_TRUE(events.blocksZeroTerminated);
}

TEST_F(CommTest, SendDataRefusesAClosedPortAndAnEmptyBlock) {
  const uint8_t byte = 0x55;
  // A closed port refuses the send, and so does a zero-length block on an open port below.
  EXPECT_FALSE(comm.SendData(&byte, 1));
  comm.OpenPort();
  EXPECT_FALSE(comm.SendData(&byte, 0));
  // Nothing of the refused calls reaches the line: the next byte is the first one there.
  const std::vector<uint8_t> marker{0xA7};
  Send(marker);
  // If either refused call had written anything, the first byte on the master would not be the
  // marker.
  EXPECT_EQ(pty.Read(1), marker);
}

TEST_F(CommTest, SendDataEmptyOnceOnOpenAndOnceAfterEachDrainedWrite) {
  comm.OpenPort();
  // The first SendDataEmpty note comes from the open alone, before anything is sent.
  ASSERT_TRUE(PumpUntil([&] { return events.sendEmpties == 1; }));
  for (int write = 1; write <= 2; ++write) {
    const auto block = EveryByteValue(1000);
    Send(block);
    ASSERT_EQ(pty.Read(block.size()), block);
    // Each write adds one note once the master has drained it, so after write n the count is n +
    // 1.
    ASSERT_TRUE(PumpUntil([&] { return events.sendEmpties == write + 1; }));
    EXPECT_TRUE(comm.SendIdle());
  }
  // With both workers joined, whatever they posted has been pumped or is still queued.
  comm.ClosePort();
  // ClosePort adds no note of its own: the count stays at one for the open plus one per write.
  EXPECT_EQ(events.sendEmpties, 3);
  EXPECT_EQ(sink.Pending(), 0u);
}

TEST(CommTenPorts, TenComponentsOnOneSinkKeepTheirTrafficApart) {
  QueuedNotificationSink sink;
  std::vector<std::unique_ptr<PseudoTerminal>> ptys;
  std::vector<std::unique_ptr<TComm>> comms;
  std::vector<EventLog> logs(10);
  for (int unit = 0; unit < 10; ++unit) {
    ptys.push_back(std::make_unique<PseudoTerminal>());
    comms.push_back(std::make_unique<TComm>(sink));
    ConfigureAsMainWindow(*comms[unit]);
    comms[unit]->SetCommName(ptys[unit]->PortPath());
    logs[unit].Attach(*comms[unit]);
    comms[unit]->OpenPort();
  }
  for (int unit = 0; unit < 10; ++unit) {
    // Each unit gets its own length and byte value, so traffic crossing between components would
    // show in the lengths or the values: unit 3 sends four bytes of 0x03 and is sent 23 bytes of
    // 0xA3.
    const std::vector<uint8_t> probe(static_cast<size_t>(unit + 1), static_cast<uint8_t>(unit));
    ASSERT_TRUE(comms[unit]->SendData(probe.data(), static_cast<uint16_t>(probe.size())));
    ptys[unit]->Write(
        std::vector<uint8_t>(static_cast<size_t>(unit + 20), static_cast<uint8_t>(0xA0 + unit)));
  }
  for (int unit = 0; unit < 10; ++unit) {
    EXPECT_EQ(ptys[unit]->Read(static_cast<size_t>(unit + 1)),
              std::vector<uint8_t>(static_cast<size_t>(unit + 1), static_cast<uint8_t>(unit)));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // All ten components post to the one sink, so the pumping loop waits until every log holds its
  // expected count.
  const auto allIn = [&] {
    for (int unit = 0; unit < 10; ++unit) {
      if (logs[unit].received.size() < static_cast<size_t>(unit + 20)) return false;
    }
    return true;
  };
  while (!allIn() && std::chrono::steady_clock::now() < deadline) {
    sink.WaitAndPump(std::chrono::milliseconds(10));
  }
  for (int unit = 0; unit < 10; ++unit) {
    EXPECT_EQ(logs[unit].received, std::vector<uint8_t>(static_cast<size_t>(unit + 20),
                                                        static_cast<uint8_t>(0xA0 + unit)));
    // Every event a log saw must name its own component as the sender.
    for (TComm* sender : logs[unit].senders) EXPECT_EQ(sender, comms[unit].get());
  }
  for (auto& comm : comms) comm->ClosePort();
}

}  // namespace
}  // namespace tarvek::testing
