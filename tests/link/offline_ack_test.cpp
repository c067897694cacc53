// The acknowledgement of the off-line start, in each form a unit may send it, is taken for nothing
// else: not for a failed identification where it reaches the search's handler (the menu's start
// reopens the ports without a search), and not for the reply to the next command where it arrives
// late from a connected unit after its download.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/frame.h"
#include "link/receive_path.h"
#include "link/reply_dispatch.h"
#include "link/starters.h"
#include "link/unit_states.h"
#include "tests/link/operation_fixture.h"

namespace tarvek::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A short reply: code, zero header fields, length 1, the result byte and the check word, framed.
Bytes ResultFrame(uint8_t code, uint8_t result) {
  std::array<uint8_t, 64> record{};
  PutFrameHeader(record, code, 0, 0, 0, 0, 1);
  record[kPacketPayloadOffset] = result;
  const size_t size = SealPacket(record);
  std::array<uint8_t, 128> frame{};
  const uint16_t length = EncodeFrame(record, frame, size);
  return {frame.begin(), frame.begin() + length};
}

// The identification reply: A3 A5 35, the text's length at 6, the text and a NUL at 28.
Bytes IdentityFrame(const std::string& text) {
  std::array<uint8_t, 128> record{0xA3, 0xA5, 0x35};
  record[6] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), record.begin() + 28);
  std::array<uint8_t, 256> frame{};
  const uint16_t length = EncodeFrame(record, frame, 28 + text.size() + 1);
  return {frame.begin(), frame.begin() + length};
}

class SearchReplies : public OperationFixture {
 protected:
  SearchReplies() { link->UnitCount = 1; }

  void Receive(const Bytes& frame) { OnReceive(*link, 0, frame, dispatcher); }

  ReplyDispatcher dispatcher{octx};
};

TEST_F(SearchReplies, AnOffLineStartAcknowledgementIsNoIdentification) {
  struct Case {
    const char* name;
    Bytes frame;
    Lines log;          // the unit's lines
    std::string panel;  // the device panel
    bool found;
  };
  const Case cases[] = {
      {"echoed, started", ResultFrame(kCmdStartOffline, 0x00), {}, "", false},
      {"0xFA, started", ResultFrame(0xFA, 0x00), {}, "", false},
      // A unit without a job refuses to start; it is still a programmer, not "no device".
      {"echoed, refused", ResultFrame(kCmdStartOffline, 0x45), {"命令执行错误!"}, "", false},
      {"0xFA, refused", ResultFrame(0xFA, 0x45), {}, "", false},
      // What the acknowledgements are told apart from.
      {"identification",
       IdentityFrame("TarvekIFN V1.0"),
       {"找到设备：TarvekIFN V1.0!"},
       "TarvekIFN V1.0",
       true},
      {"reply of another command",
       ResultFrame(kCmdStartOffline + 1, 0x00),
       {"未找到设备！"},
       "未找到设备！",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op = RecordingOperator{};
    units.FoundCount = 0;
    link->UnitConnected[0] = 0;
    Receive(c.frame);
    EXPECT_EQ(op.unitLog[0], c.log);
    EXPECT_EQ(op.deviceInfo, c.panel);
    EXPECT_EQ(link->UnitConnected[0] != 0, c.found);
    EXPECT_EQ(units.FoundCount, c.found ? 1 : 0);
  }
}

TEST_F(SearchReplies, ALateAcknowledgementIsNoReplyToTheNextCommand) {
  link->UnitConnected[0] = 1;
  StartBlankCheck(octx, 0);
  ASSERT_EQ(link->UnitState[0], unit_state::kBlankCheck);
  const uint8_t blankCheckCode = sent.back().frame[1];
  const Lines started = op.unitLog[0];
  for (const Bytes& ack : {ResultFrame(kCmdStartOffline, 0x00), ResultFrame(0xFA, 0x00)}) {
    Receive(ack);
    EXPECT_TRUE(units.UnitBusy[0]);
    EXPECT_EQ(link->UnitState[0], unit_state::kBlankCheck);
    EXPECT_EQ(op.unitLog[0], started);
  }
  // The reply it waits for still ends it.
  Receive(ResultFrame(blankCheckCode, 0x00));
  EXPECT_FALSE(units.UnitBusy[0]);
  EXPECT_EQ(op.unitLog[0].back(), "芯片为空！");
}

}  // namespace
}  // namespace tarvek::testing
