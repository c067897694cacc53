/*
 * Tests OnReceive, which appends each receive event's bytes to a port's raw buffer and cuts out
 * every frame from an opening END to its closing END. Each frame is copied into RxFrameBuf with
 * both ENDs and still escaped, then handed to a FrameConsumer. RecordingConsumer keeps a copy of
 * each frame delivered. The fixture feeds events per port and checks after each one that the raw
 * count stays within kRxRawBufSize. The cases cover split events, noise, oversized frames,
 * ResetReceiveBuffer and the independence of ports.
 */
#include "link/receive_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/frame.h"
#include "tests/link/reference_check.h"

namespace tarvek {
namespace {

using Bytes = std::vector<uint8_t>;

struct Delivered {
  bool dispatched;  // to DispatchReply, else to HandleSearchReply
  int port;
  Bytes frame;
  bool operator==(const Delivered&) const = default;
};

// Records every frame as its consumer would see it in RxFrameBuf.
class RecordingConsumer : public FrameConsumer {
 public:
  explicit RecordingConsumer(const UnitLink* link) : link_(link) {}
  void DispatchReply(int port, size_t frameLen) override { Record(true, port, frameLen); }
  void HandleSearchReply(int port, size_t frameLen) override { Record(false, port, frameLen); }
  std::vector<Delivered> got;

 private:
  void Record(bool dispatched, int port, size_t frameLen) {
    // The frame is copied at the moment of the call, because RxFrameBuf is reused for the port's
    // next frame.
    const auto& f = link_->RxFrameBuf[port];
    got.push_back({dispatched, port, Bytes(f.begin(), f.begin() + static_cast<long>(frameLen))});
  }
  const UnitLink* link_;
};

class ReceivePathTest : public ::testing::Test {
 protected:
  void Receive(int port, const Bytes& bytes) {
    OnReceive(*link, port, bytes, consumer);
    // This holds after every event, even ones larger than the raw buffer.
    ASSERT_LE(link->RxRawCount[port], kRxRawBufSize);
  }
  // Feeds `stream` in chunks of `chunk` bytes.
  void ReceiveInChunks(int port, const Bytes& stream, size_t chunk) {
    for (size_t at = 0; at < stream.size(); at += chunk) {
      // The last chunk takes whatever is left and may be shorter than the others.
      const size_t n = std::min(chunk, stream.size() - at);
      Receive(port, Bytes(stream.begin() + static_cast<long>(at),
                          stream.begin() + static_cast<long>(at + n)));
    }
  }
  // Back to a link that has received nothing.
  void Fresh() {
    for (int port = 0; port < kMaxUnits; ++port) {
      // Every port is reset and disconnected, so a case starts with no held bytes and no frames
      // delivered.
      ResetReceiveBuffer(*link, port);
      link->UnitConnected[port] = 0;
    }
    consumer.got.clear();
  }
  std::vector<Bytes> Frames() const {
    std::vector<Bytes> frames;
    for (const auto& d : consumer.got) frames.push_back(d.frame);
    return frames;
  }

  std::unique_ptr<UnitLink> link = std::make_unique<UnitLink>();
  RecordingConsumer consumer{link.get()};
};

struct EventCase {
  const char* name;
  std::vector<Bytes> events;
  std::vector<Bytes> frames;
  size_t rawCountAfter;
};

TEST_F(ReceivePathTest, EventCases) {
  // rawCountAfter counts the bytes still held. That is what follows the last closing END, or the
  // whole input when no frame has closed yet; junk in front of an unfinished frame stays until
  // that frame closes. A doubled opening END appears only once in the delivered frame.
  const std::vector<EventCase> cases = {
      {"frame split over two events",
       {{0xFF, 0xFF, 0xC0, 0x01, 0x02}, {0x03, 0xC0, 0xFF}},
       {{0xC0, 0x01, 0x02, 0x03, 0xC0}},
       1},
      {"two frames in one event",
       {{0xC0, 0x01, 0xC0, 0xFF, 0xFF, 0xC0, 0x02, 0xC0, 0xFF}},
       {{0xC0, 0x01, 0xC0}, {0xC0, 0x02, 0xC0}},
       1},
      {"two ENDs in a row open the frame",
       {{0xC0, 0xC0, 0x01, 0x02, 0xC0}},
       {{0xC0, 0x01, 0x02, 0xC0}},
       0},
      {"bytes without END stay", {{0x01, 0x02, 0x03}, {0x04}}, {}, 4},
      {"junk before an unfinished frame stays", {{0x01, 0x02, 0xC0, 0x05}}, {}, 4},
      {"escapes are copied as they stand",
       {{0xC0, 0xDB}, {0xDC, 0xDB, 0xDD, 0xC0}},
       {{0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}},
       0},
      {"empty event", {{}}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    for (const auto& e : c.events) Receive(4, e);
    EXPECT_EQ(Frames(), c.frames);
    EXPECT_EQ(link->RxRawCount[4], c.rawCountAfter);
    // Every event, even an empty one, sets the port's UnitTimeout to 1000.
    EXPECT_EQ(link->UnitTimeout[4], 1000);
  }
}

TEST_F(ReceivePathTest, ConsumerFollowsTheConnectedFlagOfThePort) {
  const Bytes frame = {0xC0, 0x01, 0xC0};
  // The consumer method is chosen by UnitConnected alone. A port in operation state 25 still goes
  // to HandleSearchReply while it is unconnected.
  link->UnitState[2] = 25;  // an operation state does not matter
  Receive(2, frame);
  link->UnitConnected[2] = 1;
  Receive(2, frame);
  Receive(3, frame);
  // Port 2 goes to the search handler, then to dispatch once connected. Port 3 was never
  // connected, so it stays with the search handler.
  EXPECT_EQ(consumer.got,
            (std::vector<Delivered>{{false, 2, frame}, {true, 2, frame}, {false, 3, frame}}));
}

// A stream as a unit sends it, with noise: every frame is a real packet, one full of bytes that
// need escaping, one opened by two ENDs.
struct Stream {
  Bytes bytes;
  std::vector<Bytes> frames;
  std::vector<Bytes> packets;
};

Stream UnitStream() {
  const std::vector<Bytes> packets = {
      testing::WithCheck({0xA5, 0x00, 0x00, 0x58, 0x11, 0x05, 0x02, 0x00, 0x00, 0x00}),
      testing::WithCheck({0xC0, 0xDB, 0xC0, 0xDB, 0xDC, 0xDD, 0x04, 0x00, 0xC0, 0xC0, 0xDB, 0x01}),
      testing::WithCheck({0xFD, 0x01, 0x02, 0x03, 0x04, 0x05, 0x03, 0x00, 0x06, 0x07, 0x08}),
  };
  Stream s;
  s.packets = packets;
  s.bytes = {0x11, 0xFF, 0xDB};  // noise, even an ESC, before the first frame
  for (size_t i = 0; i < packets.size(); ++i) {
    Bytes frame(kTxFrameBufSize);
    // The frame is encoded into a buffer of kTxFrameBufSize and then shrunk to the encoded length.
    frame.resize(EncodeFrame(packets[i], frame, packets[i].size()));
    const Bytes framed(frame.begin(), frame.end() - 5);  // without the trailer
    if (i == 2) s.bytes.push_back(0xC0);                 // a second opening END
    s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    s.frames.push_back(framed);
  }
  s.bytes.insert(s.bytes.end(), {0x22, 0x33});  // noise after the last trailer
  return s;
}

TEST_F(ReceivePathTest, EverySplitOfAStreamGivesTheSameFrames) {
  const Stream s = UnitStream();
  // Every pair of split points with a <= b is tried, empty events included, so each frame boundary
  // falls in every possible place.
  for (size_t a = 0; a <= s.bytes.size(); ++a) {
    for (size_t b = a; b <= s.bytes.size(); ++b) {
      SCOPED_TRACE(::testing::Message() << "split at " << a << " and " << b);
      Fresh();
      // The port changes with the split, so each port's buffer is exercised.
      const int port = static_cast<int>((a + b) % kMaxUnits);
      link->UnitConnected[port] = 1;
      Receive(port, Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(a)));
      Receive(port, Bytes(s.bytes.begin() + static_cast<long>(a),
                          s.bytes.begin() + static_cast<long>(b)));
      Receive(port, Bytes(s.bytes.begin() + static_cast<long>(b), s.bytes.end()));
      ASSERT_EQ(Frames(), s.frames);
      for (int other = 0; other < kMaxUnits; ++other) {
        if (other != port) {
          // Bytes for one port must never land in another port's raw buffer.
          ASSERT_EQ(link->RxRawCount[other], 0u);
        }
      }
    }
  }
}

TEST_F(ReceivePathTest, ExtractedFramesDecodeToThePacketsSent) {
  const Stream s = UnitStream();
  link->UnitConnected[0] = 1;
  ReceiveInChunks(0, s.bytes, 7);
  ASSERT_EQ(consumer.got.size(), s.packets.size());
  for (size_t i = 0; i < s.packets.size(); ++i) {
    Bytes frame = consumer.got[i].frame;
    size_t srcLen = frame.size();
    size_t decodedLen = 0;
    ASSERT_EQ(DecodeFrame(frame, link->CmdRecord[0], decodedLen, srcLen), kFrameOk);
    EXPECT_EQ(Bytes(link->CmdRecord[0].begin(),
                    link->CmdRecord[0].begin() + static_cast<long>(decodedLen)),
              s.packets[i]);
    // The first packet has length 2 with a 0x00 first payload byte, so CheckReply returns that
    // byte. The other packets are longer.
    EXPECT_EQ(CheckReply(link->CmdRecord[0], decodedLen), i == 0 ? 0x00 : kFrameOk);
  }
}

TEST_F(ReceivePathTest, OversizedFrameIsReportedEmptyAndTheNextFrameSurvives) {
  Bytes stream = {0xC0};
  // The body is kRxFrameBufSize + 100 bytes, which cannot fit the frame buffer.
  stream.insert(stream.end(), kRxFrameBufSize + 100, 0x11);
  stream.insert(stream.end(), {0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const Bytes good = {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0};
  stream.insert(stream.end(), good.begin(), good.end());
  // The chunk sizes are small, medium, and the whole stream in one event. The oversized frame may
  // therefore end inside a chunk or span many of them.
  for (const size_t chunk : {size_t{61}, size_t{2048}, stream.size()}) {
    SCOPED_TRACE(chunk);
    Fresh();
    ReceiveInChunks(7, stream, chunk);
    // The oversized frame is delivered once, with length 0. The good frame after it arrives whole,
    // and dropping has ended.
    EXPECT_EQ(Frames(), (std::vector<Bytes>{{}, good}));
    EXPECT_FALSE(link->RxDiscarding[7]);
  }
}

TEST_F(ReceivePathTest, LargestFrameThatFitsIsDelivered) {
  Bytes frame = {0xC0};
  // kRxFrameBufSize - 2 body bytes plus two ENDs fill the frame buffer exactly.
  frame.insert(frame.end(), kRxFrameBufSize - 2, 0x42);
  frame.push_back(0xC0);
  ReceiveInChunks(0, frame, 2048);
  ASSERT_EQ(consumer.got.size(), 1u);
  EXPECT_EQ(consumer.got[0].frame, frame);
}

TEST_F(ReceivePathTest, NoiseLongerThanTheBufferIsDroppedAndAFrameAfterItFound) {
  // Three raw buffers' worth of noise with no END in it. One chunk size is a byte under the buffer
  // size.
  Bytes stream(3 * kRxRawBufSize + 17, 0x55);
  const Bytes good = {0xC0, 9, 8, 7, 6, 5, 4, 3, 2, 0xC0};
  stream.insert(stream.end(), good.begin(), good.end());
  for (const size_t chunk : {size_t{2048}, size_t{kRxRawBufSize - 1}, stream.size()}) {
    SCOPED_TRACE(chunk);
    Fresh();
    ReceiveInChunks(1, stream, chunk);
    EXPECT_EQ(Frames(), std::vector<Bytes>{good});
    // Once the frame has closed, no noise remains held.
    EXPECT_EQ(link->RxRawCount[1], 0u);
  }
}

TEST_F(ReceivePathTest, ManyFramesInOneHugeEventAreAllDelivered) {
  const Bytes frame = {0xC0, 0x10, 0x20, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes stream;
  // About three raw buffers' worth of 9-byte frames, all in a single event.
  const size_t count = 3 * kRxRawBufSize / frame.size();
  for (size_t i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  Receive(0, stream);
  EXPECT_EQ(consumer.got.size(), count);
}

TEST_F(ReceivePathTest, ResetEndsTheDroppingOfAnOversizedFrame) {
  Bytes partial = {0xC0};
  // One body byte more than fits starts the dropping before any closing END arrives.
  partial.insert(partial.end(), kRxFrameBufSize + 1, 0x11);
  ReceiveInChunks(3, partial, 2048);
  ASSERT_TRUE(link->RxDiscarding[3]);
  ResetReceiveBuffer(*link, 3);
  EXPECT_EQ(link->RxRawCount[3], 0u);
  const Bytes good = {0xC0, 1, 2, 3, 0xC0};
  Receive(3, good);
  // The oversized frame still reports one empty frame. The good frame after the reset arrives
  // whole.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{}, good}));
}

// An unfinished frame is taken up where the last event left it; a reset in between must forget
// that place, or the next frame would be glued to the discarded half.
TEST_F(ReceivePathTest, ResetForgetsAHalfReceivedFrame) {
  const Bytes first = {0xC0, 0x51, 0x52, 0x53, 0x54, 0xC0};
  const Bytes second = {0xFF, 0xC0, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0xC0};
  // The first frame is cut at every place inside it.
  for (size_t cut = 1; cut < first.size(); ++cut) {
    SCOPED_TRACE(cut);
    Fresh();
    Receive(2, Bytes(first.begin(), first.begin() + static_cast<long>(cut)));
    ResetReceiveBuffer(*link, 2);
    ReceiveInChunks(2, second, 1);
    // Only the second frame, from its own END, is delivered. The 0xFF before it and the discarded
    // half are gone.
    EXPECT_EQ(Frames(), (std::vector<Bytes>{Bytes(second.begin() + 1, second.end())}));
  }
}

}  // namespace
}  // namespace tarvek
