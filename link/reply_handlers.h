#pragma once

#include <cstdint>
#include <span>

#include "link/operation_context.h"

namespace tarvek {

// A checked reply as its step's handler sees it.
struct Reply {
  // 0x23 for a wrong check word, the unit's result code for a short reply, else 0.
  uint8_t result = 0;
  // The bytes behind the header that the length field announces and the frame really brought.
  std::span<const uint8_t> payload;
};

// One handler per UnitState (unit_states.h); reply_dispatch.cpp routes to them. "A" handlers take
// 0 and 6 as success, "B" handlers (the ones that read a payload) only 0; anything else ends the
// operation through ReportResult. A payload shorter than what the handler reads ends it as a
// packet error, never read past.

// Download, program and the single-command steps (sequence_replies.cpp).
void OnJobHeaderReply(const OperationContext& ctx, const Reply& reply, int unit);      // 3, A
void OnDriverReply(const OperationContext& ctx, const Reply& reply, int unit);         // 15, A
void OnFlashDownloadReply(const OperationContext& ctx, const Reply& reply, int unit);  // 5, A
void OnEepDownloadReply(const OperationContext& ctx, const Reply& reply, int unit);    // 6, A
void OnBlankCheckReply(const OperationContext& ctx, const Reply& reply, int unit);     // 16
void OnEraseReply(const OperationContext& ctx, const Reply& reply, int unit);          // 21, A
void OnProgFlashReply(const OperationContext& ctx, const Reply& reply, int unit);      // 25, A
void OnProgEepReply(const OperationContext& ctx, const Reply& reply, int unit);        // 26, A
void OnWriteBmiReply(const OperationContext& ctx, const Reply& reply, int unit);       // 31, A
void OnReadBmiReply(const OperationContext& ctx, const Reply& reply, int unit);        // 44, A

// Verify compares and read-backs of the chip's memories (memory_replies.cpp).
void OnVerifyFlashReply(const OperationContext& ctx, const Reply& reply, int unit);     // 32, B
void OnVerifyEepReply(const OperationContext& ctx, const Reply& reply, int unit);       // 35, B
void OnReadFlashReply(const OperationContext& ctx, const Reply& reply, int unit);       // 37, B
void OnReadEepReply(const OperationContext& ctx, const Reply& reply, int unit);         // 38, B
void OnVerifyChecksumReply(const OperationContext& ctx, const Reply& reply, int unit);  // 43, B

// Replies listed in the log (info_replies.cpp).
void OnReadChecksumReply(const OperationContext& ctx, const Reply& reply, int unit);  // 42, B
void OnChipInfoReply(const OperationContext& ctx, const Reply& reply, int unit);      // 53, B
void OnReadAddressReply(const OperationContext& ctx, const Reply& reply, int unit);   // 58, A

}  // namespace tarvek
