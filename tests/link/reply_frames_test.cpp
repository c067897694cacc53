// Replies of the read, checksum and chip-information steps as a unit sends them, written out byte
// by byte here (frame bytes, escapes, check word), so that what the host takes from them does not
// rest on the simulator, which builds its replies with the host's own framing code.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/chip_selection.h"
#include "link/receive_path.h"
#include "link/reply_dispatch.h"
#include "link/starters.h"
#include "link/unit_states.h"
#include "tests/link/operation_fixture.h"
#include "tests/link/reference_check.h"

namespace tarvek::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class HandWrittenReplies : public OperationFixture {
 protected:
  HandWrittenReplies() {
    EXPECT_FALSE(SelectCatalogueChip(chip, *images, "XMC1404-F064X0064"));
    link->UnitCount = 1;
    link->UnitConnected[0] = 1;
  }

  // The frame arrives as the serial component would hand it over.
  void Receive(const Bytes& frame) { OnReceive(*link, 0, frame, dispatcher); }

  // The check word a frame carries (its last two packet bytes) against the reference over the
  // packet before it: the literal bytes below are what a unit sends.
  static void ExpectCheckWord(const Bytes& frame, uint16_t word) {
    const Bytes packet = Unframe(frame);
    ASSERT_GE(packet.size(), 10u);
    EXPECT_EQ(ReferenceChk16(packet, packet.size() - 2), word);
    EXPECT_EQ(packet[packet.size() - 2] | packet[packet.size() - 1] << 8, word);
  }

  ReplyDispatcher dispatcher{octx};
};

// 93 30 00 58 02 07 | length 0004 | 34 12 C0 DB | check 0B42: the payload's C0 and DB go escaped.
TEST_F(HandWrittenReplies, ChecksumReplyGivesBothWordsLowByteFirst) {
  const Bytes frame{0xC0, 0x93, 0x30, 0x00, 0x58, 0x02, 0x07, 0x04, 0x00, 0x34, 0x12, 0xDB,
                    0xDC, 0xDB, 0xDD, 0x42, 0x0B, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ExpectCheckWord(frame, 0x0B42);
  StartReadChecksum(octx, 0);
  Receive(frame);
  EXPECT_EQ(op.unitLog[0],
            (Lines{"读取芯片校验和数据......", "读取芯片CRC/ACC校验和 : 0x1234/0xdbc0."}));
  EXPECT_FALSE(units.UnitBusy[0]);
  EXPECT_EQ(link->UnitState[0], kUnitIdle);
}

// 93 3C 00 58 02 07 | length 0200 | 512 bytes: C0 DB 00 01 .. 0C FF, 480 zero bytes, F0 .. FF |
// check 5595.
TEST_F(HandWrittenReplies, ChipInformationIsListedAsThirtyTwoLinesOfSixteen) {
  const Bytes frame = Join({
      {0xC0, 0x93, 0x3C, 0x00, 0x58, 0x02, 0x07, 0x00, 0x02, 0xDB, 0xDC, 0xDB, 0xDD, 0x00,
       0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xFF},
      Bytes(480, 0x00),
      {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB,
       0xFC, 0xFD, 0xFE, 0xFF, 0x95, 0x55, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  });
  ExpectCheckWord(frame, 0x5595);
  StartReadChipInfo(octx);
  op.log.clear();
  Receive(frame);
  ASSERT_EQ(op.log.size(), 34u);
  EXPECT_EQ(op.log[0], "");
  EXPECT_EQ(op.log[1], ">     Chip Information Data as Below: ");
  EXPECT_EQ(op.log[2], "  0x03800000 : c0 db 00 01 02 03 04 05 06 07 08 09 0a 0b 0c ff");
  EXPECT_EQ(op.log[3], "  0x03800010 : 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(op.log[32], "  0x038001e0 : 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(op.log[33], "  0x038001f0 : f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff");
  EXPECT_EQ(op.directLog, op.log);
  EXPECT_FALSE(units.UnitBusy[0]);
}

// 9B 00 00 58 02 07 | length 1000 | 4096 bytes: 11 22 .. EE C0 DB, 4064 zero bytes, 01 .. 10 |
// check 2A61. Block 0 of 64 lands at the start of the main flash, and block 4 is asked for next.
TEST_F(HandWrittenReplies, ReadBlockLandsInTheImageAndTheNextIsAskedFor) {
  const Bytes frame = Join({
      {0xC0, 0x9B, 0x00, 0x00, 0x58, 0x02, 0x07, 0x00, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55,
       0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xDB, 0xDC, 0xDB, 0xDD},
      Bytes(4064, 0x00),
      {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
       0x0D, 0x0E, 0x0F, 0x10, 0x61, 0x2A, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  });
  ExpectCheckWord(frame, 0x2A61);
  auto& image = images->FlashImage;
  std::fill(image.begin(), image.end(), 0x5A);
  StartReadFlash(octx, 0);
  sent.clear();
  Receive(frame);

  const size_t at = chip.FlashImageOffset;  // address 0x10001000
  EXPECT_EQ(Bytes(image.begin() + at, image.begin() + at + 16),
            (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                   0xEE, 0xC0, 0xDB}));
  EXPECT_TRUE(std::all_of(image.begin() + at + 16, image.begin() + at + 4080,
                          [](uint8_t b) { return b == 0x00; }));
  EXPECT_EQ(Bytes(image.begin() + at + 4080, image.begin() + at + 4096),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                   0x0E, 0x0F, 0x10}));
  EXPECT_EQ(image[at + 4096], 0x5A);
  EXPECT_EQ(image[at - 1], 0x5A);

  ASSERT_EQ(sent.size(), 1u);
  const Bytes next = Unframe(sent[0].frame);
  ASSERT_GE(next.size(), 3u);
  EXPECT_EQ(next[0], 0x9B);
  EXPECT_EQ(next[1] | next[2] << 8, 4);
  EXPECT_TRUE(units.UnitBusy[0]);
  EXPECT_EQ(link->UnitState[0], unit_state::kReadFlash);
}

}  // namespace
}  // namespace tarvek::testing
