#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/unit_link.h"

namespace tarvek {

// Where complete frames go: the reply dispatcher for a connected unit, the search-reply handler
// otherwise. Both find the frame in the port's RxFrameBuf; they must not touch RxRawBuf or
// RxRawCount of the port.
class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  virtual void DispatchReply(int port, size_t frameLen) = 0;
  virtual void HandleSearchReply(int port, size_t frameLen) = 0;
};

// The receive-data event of a port: reloads the reply time-out, appends the bytes to the port's
// RxRawBuf and hands every frame that completes to `consumer`, in order, within this call. An
// unfinished frame stays buffered and is retried from its opening END when more bytes arrive.
//
// Limits (a unit or line noise can send anything):
//  - a frame that grows past RxFrameBuf is handed over once with frameLen 0, which DecodeFrame
//    rejects like any unusable frame; the rest of it, up to and including its closing END, is
//    dropped as it arrives, so the frames behind it are found as usual;
//  - bytes outside any frame are kept (as ever) until a frame completes, but when RxRawBuf is full
//    they are dropped up to the first END, so the buffer never holds more than it can;
//  - a call may bring any number of bytes: they are taken in as room allows.
void OnReceive(UnitLink& link, int port, std::span<const uint8_t> bytes, FrameConsumer& consumer);

// Cuts the next complete frame out of RxRawBuf[pos .. RxRawCount) into RxFrameBuf, advancing pos
// just past its closing END; a second END right behind an opening one opens the frame instead. A
// frame that does not fit RxFrameBuf is reported as found with frameLen 0 and starts the dropping
// of its rest (see OnReceive). False when the bytes run out first.
bool ExtractFrame(UnitLink& link, int port, size_t& pos, size_t& frameLen);

// Discards everything received and not yet consumed on a port, before an operation starts.
void ResetReceiveBuffer(UnitLink& link, int port);

}  // namespace tarvek
