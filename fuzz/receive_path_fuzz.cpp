// Feeds a hostile byte stream through the receive path of one port, the way the serial component
// would in receive events of any size, and decodes and checks every frame it hands over as the
// dispatcher would. The input is a list of operations so that short inputs can still build frames
// and noise far longer than the buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "link/frame.h"
#include "link/receive_path.h"
#include "link/unit_link.h"

namespace {

using namespace tarvek;

class DecodingConsumer : public FrameConsumer {
 public:
  explicit DecodingConsumer(UnitLink& link) : link_(link) {}
  void DispatchReply(int port, size_t frameLen) override { Decode(port, frameLen); }
  void HandleSearchReply(int port, size_t frameLen) override { Decode(port, frameLen); }

 private:
  void Decode(int port, size_t frameLen) {
    if (frameLen > kRxFrameBufSize) std::abort();
    size_t srcLen = frameLen;
    size_t decodedLen = 0;
    const uint8_t status =
        DecodeFrame(link_.RxFrameBuf[port], link_.CmdRecord[port], decodedLen, srcLen);
    if (decodedLen > kCmdRecordSize || srcLen > frameLen) std::abort();
    if (status == kFrameOk) (void)CheckReply(link_.CmdRecord[port], decodedLen);
  }
  UnitLink& link_;
};

// Decodes the input itself as one received buffer, frame after frame, into a small record.
void DecodeWholeInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> src(data, data + size);
  std::vector<uint8_t> dest(64);
  size_t srcLen = src.size();
  for (;;) {
    const size_t before = srcLen;
    size_t decodedLen = 0;
    const uint8_t status = DecodeFrame(src, dest, decodedLen, srcLen);
    if (srcLen > before || decodedLen > dest.size()) std::abort();
    if (status == kFrameOk) (void)CheckReply(dest, decodedLen);
    if (srcLen == before) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto link = std::make_unique<UnitLink>();
  static DecodingConsumer consumer(*link);

  DecodeWholeInput(data, size);

  const int port = size > 0 ? data[0] % kMaxUnits : 0;
  ResetReceiveBuffer(*link, port);
  link->UnitConnected[port] = 0;
  std::vector<uint8_t> chunk;
  // Enough to overflow every buffer of the path several times over; a longer stream only repeats
  // what those did, at the cost of the executions a second.
  constexpr size_t kStreamLimit = 4 * kRxRawBufSize;
  size_t streamed = 0;
  size_t at = 1;
  while (at < size && streamed < kStreamLimit) {
    const uint8_t op = data[at++];
    chunk.clear();
    switch (op & 3u) {
      case 0: {  // literal bytes
        const size_t n = std::min<size_t>(size - at, static_cast<size_t>(op >> 2) + 1);
        chunk.assign(data + at, data + at + n);
        at += n;
        break;
      }
      case 1: {  // one byte repeated, up to 16 KB at a time
        if (at >= size) break;
        chunk.assign((static_cast<size_t>(op >> 2) + 1) * 256, data[at++]);
        break;
      }
      case 2:
        link->UnitConnected[port] ^= 1;
        break;
      default:
        ResetReceiveBuffer(*link, port);
        break;
    }
    if ((op & 3u) <= 1) {
      streamed += chunk.size();
      OnReceive(*link, port, chunk, consumer);
      if (link->RxRawCount[port] > kRxRawBufSize) std::abort();
    }
  }
  return 0;
}
