#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarvek::sim {

// A host packet as the unit received it (decoded, check word verified).
struct ReceivedPacket {
  uint8_t code = 0;
  uint16_t param = 0;
  uint8_t family = 0;
  uint8_t series = 0;
  uint8_t index = 0;
  std::span<const uint8_t> payload;
  std::span<const uint8_t> bytes;  // the whole packet, check word included
};

// Splits a decoded packet into its fields; nothing when it is shorter than its length field says
// (plus the check word). Does not check the check word.
std::optional<ReceivedPacket> ReadPacket(std::span<const uint8_t> bytes);

// Replies answer in the command's own header: the command code, param and chip bytes come back
// unchanged, so a log of the link reads as pairs. A short reply carries one result byte.
std::vector<uint8_t> ResultReply(const ReceivedPacket& command, uint8_t result);
std::vector<uint8_t> ResultReply(uint8_t code, uint8_t result);
std::vector<uint8_t> DataReply(const ReceivedPacket& command, std::span<const uint8_t> payload);

// The answer to the search probe: A3 A5 35, three zero bytes, the text length n (u16), zero bytes
// up to offset 28, then the n text bytes and, with `nul`, a NUL. It carries no check word.
std::vector<uint8_t> IdentityReply(std::string_view text, bool nul = true);

// An off-line status report: FD, step, result, done (u16), total (u16), balance byte so that the
// eight bytes add up to 0; then the Chk16 of those eight bytes, which the host does not consult.
std::vector<uint8_t> StatusReport(uint8_t step, uint8_t result, uint16_t done, uint16_t total);

// The frame of a packet: END, escaped bytes, END, five 0xFF.
std::vector<uint8_t> FramePacket(std::span<const uint8_t> packet);

}  // namespace tarvek::sim
