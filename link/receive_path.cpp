#include "link/receive_path.h"

#include <algorithm>
#include <cstring>

namespace tarvek {

namespace {

constexpr int16_t kReceiveTimeout = 1000;

// Where the next END lies in raw[pos, count), or count when there is none. memchr rather than a
// loop over the bytes: a frame is up to 43 KB, and a unit may send that much noise between frames.
size_t NextEnd(const std::array<uint8_t, kRxRawBufSize>& raw, size_t pos, size_t count) {
  const void* found = std::memchr(raw.data() + pos, kFrameEnd, count - pos);
  return found == nullptr ? count
                          : static_cast<size_t>(static_cast<const uint8_t*>(found) - raw.data());
}

// Cuts a frame out of RxRawBuf from `pos`, with `frameLen` bytes of it already in RxFrameBuf
// (0: still looking for the opening END). Stops after the closing END (true), when the frame
// outgrows RxFrameBuf (true with frameLen 0, and the rest of it is to be dropped), or when the
// bytes run out (false; pos and frameLen then say where to go on). The bytes between two ENDs are
// copied as one run.
bool ContinueFrame(UnitLink& link, int port, size_t& pos, size_t& frameLen) {
  const auto& raw = link.RxRawBuf[port];
  const size_t count = link.RxRawCount[port];
  auto& frame = link.RxFrameBuf[port];
  while (pos < count) {
    if (frameLen == 0) {
      pos = NextEnd(raw, pos, count);
      if (pos == count) return false;
      ++pos;
      frame[frameLen++] = kFrameEnd;
      continue;
    }
    if (frameLen == 1 && raw[pos] == kFrameEnd) {
      // More ENDs right behind the opening one: the last of them opens the frame instead.
      const uint8_t* at = raw.data() + pos;
      const uint8_t* const last = raw.data() + count;
      while (at != last && *at == kFrameEnd) ++at;
      pos = static_cast<size_t>(at - raw.data());
      continue;
    }
    if (frameLen == frame.size()) {
      link.RxDiscarding[port] = true;
      frameLen = 0;
      return true;
    }
    const size_t end = NextEnd(raw, pos, count);
    const bool closes = end < count;
    // The run up to and with the closing END, as much of it as the frame buffer takes.
    const size_t run = (closes ? end + 1 : count) - pos;
    const size_t taken = std::min(run, frame.size() - frameLen);
    std::memcpy(frame.data() + frameLen, raw.data() + pos, taken);
    frameLen += taken;
    pos += taken;
    if (closes && taken == run) return true;
  }
  return false;
}

void ForgetScan(UnitLink& link, int port) {
  link.RxScanned[port] = 0;
  link.RxFrameFill[port] = 0;
}

// Drops the bytes of an oversized frame up to and including its closing END.
void SkipDiscardedFrame(UnitLink& link, int port, size_t& pos) {
  if (!link.RxDiscarding[port]) return;
  const size_t count = link.RxRawCount[port];
  pos = NextEnd(link.RxRawBuf[port], pos, count);
  if (pos == count) return;
  ++pos;
  link.RxDiscarding[port] = false;
}

void ExtractFrames(UnitLink& link, int port, FrameConsumer& consumer) {
  size_t pos = 0;
  // The unfinished frame of the last event, if any, starts at 0 and was scanned this far.
  size_t resumeAt = std::min(link.RxScanned[port], link.RxRawCount[port]);
  size_t resumeFill = resumeAt > 0 ? link.RxFrameFill[port] : 0;
  for (;;) {
    SkipDiscardedFrame(link, port, pos);
    const size_t start = pos;
    size_t frameLen = 0;
    if (start == 0 && resumeAt > 0) {
      pos = resumeAt;
      frameLen = resumeFill;
    }
    resumeAt = 0;
    if (!ContinueFrame(link, port, pos, frameLen)) {
      link.RxScanned[port] = pos - start;
      link.RxFrameFill[port] = frameLen;
      pos = start;
      break;
    }
    if (link.UnitConnected[port]) {
      consumer.DispatchReply(port, frameLen);
    } else {
      consumer.HandleSearchReply(port, frameLen);
    }
  }
  // Nothing taken: the unfinished frame stays where it is. Moving it onto itself would copy up to
  // a whole frame for every receive event while a long frame arrives.
  if (pos == 0) return;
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
  ForgetScan(link, port);
  auto& raw = link.RxRawBuf[port];
  size_t& count = link.RxRawCount[port];
  const size_t drop = NextEnd(raw, 0, count);
  if (drop == 0 || drop == count) {
    count = 0;
    return;
  }
  std::memmove(raw.data(), raw.data() + drop, count - drop);
  count -= drop;
}

}  // namespace

bool ExtractFrame(UnitLink& link, int port, size_t& pos, size_t& frameLen) {
  frameLen = 0;
  return ContinueFrame(link, port, pos, frameLen);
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
  ForgetScan(link, port);
}

}  // namespace tarvek
