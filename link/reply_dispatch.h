#pragma once

#include <cstddef>

#include "link/operation_context.h"
#include "link/receive_path.h"

namespace tarvek {

// A complete frame of a connected unit (in its RxFrameBuf, `frameLen` bytes): decoded into the
// unit's CmdRecord and checked, then a status report is shown whatever the unit is doing, and any
// other reply goes to the handler of the unit's UnitState. An undecodable frame ends the unit's
// operation with "数据包错误！"; a reply in a state without a handler (idle, or the first unit's
// reads on another unit) is ignored, and so is an acknowledgement of the off-line start, which
// answers no other command (a refusal shows its result text).
void DispatchReply(const OperationContext& ctx, int unit, size_t frameLen);

// A complete frame of a unit that is not connected: its answer to the search probe. A known
// programmer is counted in FoundCount and connected (and upgraded when its firmware is older than
// the firmware file); a unit with the generic model name is upgraded without being counted;
// anything else marks the unit as not found. Undecodable frames are ignored, status reports
// shown. An acknowledgement of the off-line start is no identification: a frame that begins with
// 0xFA is ignored, and one that echoes the start's code shows only a refusal's result text.
void HandleSearchReply(const OperationContext& ctx, int unit, size_t frameLen);

// The consumer the receive path of every port hands its frames to.
class ReplyDispatcher : public FrameConsumer {
 public:
  explicit ReplyDispatcher(const OperationContext& ctx) : ctx_(ctx) {}
  void DispatchReply(int port, size_t frameLen) override;
  void HandleSearchReply(int port, size_t frameLen) override;

 private:
  OperationContext ctx_;
};

}  // namespace tarvek
