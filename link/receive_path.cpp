#include "link/receive_path.h"

#include <algorithm>
#include <cstring>

namespace tarvek {

namespace {

constexpr int16_t kReceiveTimeout = 1000;

// Drops the bytes of an oversized frame up to and including its closing END.
void SkipDiscardedFrame(UnitLink& link, int port, size_t& pos) {
  if (!link.RxDiscarding[port]) return;
  const auto& raw = link.RxRawBuf[port];
  const size_t count = link.RxRawCount[port];
  while (pos < count) {
    if (raw[pos++] == kFrameEnd) {
      link.RxDiscarding[port] = false;
      return;
    }
  }
}

void ExtractFrames(UnitLink& link, int port, FrameConsumer& consumer) {
  size_t pos = 0;
  for (;;) {
    SkipDiscardedFrame(link, port, pos);
    const size_t start = pos;
    size_t frameLen = 0;
    if (!ExtractFrame(link, port, pos, frameLen)) {
      pos = start;
      break;
    }
    if (link.UnitConnected[port]) {
      consumer.DispatchReply(port, frameLen);
    } else {
      consumer.HandleSearchReply(port, frameLen);
    }
  }
  auto& raw = link.RxRawBuf[port];
  size_t& count = link.RxRawCount[port];
  if (count > pos) {
    std::memmove(raw.data(), raw.data() + pos, count - pos);
    count -= pos;
  } else {
    count = 0;
  }
}

// Makes room in a full RxRawBuf. What is left there after extraction is at most one unfinished
// frame, shorter than RxFrameBuf, behind bytes that belong to no frame: those go first.
void DropUnframedBytes(UnitLink& link, int port) {
  auto& raw = link.RxRawBuf[port];
  size_t& count = link.RxRawCount[port];
  const auto end = raw.begin() + static_cast<std::ptrdiff_t>(count);
  const auto firstEnd = std::find(raw.begin(), end, kFrameEnd);
  if (firstEnd == raw.begin() || firstEnd == end) {
    count = 0;
    return;
  }
  const size_t drop = static_cast<size_t>(firstEnd - raw.begin());
  std::memmove(raw.data(), raw.data() + drop, count - drop);
  count -= drop;
}

}  // namespace

bool ExtractFrame(UnitLink& link, int port, size_t& pos, size_t& frameLen) {
  const auto& raw = link.RxRawBuf[port];
  const size_t count = link.RxRawCount[port];
  auto& frame = link.RxFrameBuf[port];
  frameLen = 0;
  while (pos < count) {
    if (raw[pos] != kFrameEnd) {
      ++pos;
      continue;
    }
    frame[0] = kFrameEnd;
    frameLen = 1;
    ++pos;
    if (pos < count && raw[pos] == kFrameEnd) {
      frameLen = 0;  // the second END opens the frame
      continue;
    }
    while (pos < count) {
      if (frameLen == frame.size()) {
        link.RxDiscarding[port] = true;
        frameLen = 0;
        return true;
      }
      const uint8_t b = raw[pos++];
      frame[frameLen++] = b;
      if (b == kFrameEnd) return true;
    }
    return false;
  }
  return false;
}

void OnReceive(UnitLink& link, int port, std::span<const uint8_t> bytes, FrameConsumer& consumer) {
  if (!ValidPort(port)) return;
  link.UnitTimeout[port] = kReceiveTimeout;
  auto& raw = link.RxRawBuf[port];
  size_t& count = link.RxRawCount[port];
  count = std::min(count, raw.size());
  do {
    if (count == raw.size()) DropUnframedBytes(link, port);
    const size_t n = std::min(bytes.size(), raw.size() - count);
    if (n > 0) std::memcpy(raw.data() + count, bytes.data(), n);
    count += n;
    bytes = bytes.subspan(n);
    ExtractFrames(link, port, consumer);
  } while (!bytes.empty());
}

void ResetReceiveBuffer(UnitLink& link, int port) {
  if (!ValidPort(port)) return;
  link.RxRawCount[port] = 0;
  link.RxDiscarding[port] = false;
}

}  // namespace tarvek
