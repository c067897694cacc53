/*
 * Builds and parses the unit's packets. ReadPacket returns header fields and spans that point back
 * into the caller's bytes, so those bytes must outlive the result. Result and data replies go
 * through Packet, while the identity reply and status reports lay out their own bytes. FramePacket
 * is the last step before bytes reach the line.
 */
#include "sim/reply_packet.h"

#include <algorithm>

#include "core/checksums.h"
#include "link/frame.h"
#include "link/little_endian.h"

namespace tarvek::sim {

namespace {

constexpr size_t kIdentityTextAt = 28;

// Writes the header with the payload length, copies the payload behind it, and calls SealPacket
// last, on the finished buffer.
std::vector<uint8_t> Packet(uint8_t code, uint16_t param, uint8_t family, uint8_t series,
                            uint8_t index, std::span<const uint8_t> payload) {
  std::vector<uint8_t> packet(kFrameHeaderSize + payload.size() + kCheckWordSize);
  PutFrameHeader(packet, code, param, family, series, index, static_cast<uint16_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), packet.begin() + kPacketPayloadOffset);
  SealPacket(packet);
  return packet;
}

}  // namespace

std::optional<ReceivedPacket> ReadPacket(std::span<const uint8_t> bytes) {
  // The first test checks that the length field can be read, and the second that the declared
  // payload and check word fit. For example, a length field of 3 needs header + 3 + check-word
  // bytes. Trailing bytes are allowed but left out of `bytes`, which is how TakeFrame detects
  // them.
  if (bytes.size() < kFrameHeaderSize + kCheckWordSize) return std::nullopt;
  const uint16_t length = GetU16(bytes, kPacketLengthOffset);
  if (bytes.size() < kFrameHeaderSize + size_t{length} + kCheckWordSize) return std::nullopt;
  ReceivedPacket p;
  p.code = bytes[kPacketCodeOffset];
  p.param = GetU16(bytes, kPacketParamOffset);
  p.family = bytes[kPacketFamilyOffset];
  p.series = bytes[kPacketSeriesOffset];
  p.index = bytes[kPacketIndexOffset];
  p.payload = bytes.subspan(kPacketPayloadOffset, length);
  p.bytes = bytes.first(kFrameHeaderSize + length + kCheckWordSize);
  return p;
}

std::vector<uint8_t> ResultReply(const ReceivedPacket& command, uint8_t result) {
  const uint8_t payload[1] = {result};
  return Packet(command.code, command.param, command.family, command.series, command.index,
                payload);
}

// Only the code is known here, so param and chip bytes go out as zero.
std::vector<uint8_t> ResultReply(uint8_t code, uint8_t result) {
  const uint8_t payload[1] = {result};
  return Packet(code, 0, 0, 0, 0, payload);
}

std::vector<uint8_t> DataReply(const ReceivedPacket& command, std::span<const uint8_t> payload) {
  return Packet(command.code, command.param, command.family, command.series, command.index,
                payload);
}

std::vector<uint8_t> IdentityReply(std::string_view text, bool nul) {
  // The buffer starts zero-filled, so the gap before offset 28 and the optional NUL are already
  // zero. The length field counts the text only.
  std::vector<uint8_t> reply(kIdentityTextAt + text.size() + (nul ? 1 : 0), 0x00);
  std::copy(kIdentityPrefix.begin(), kIdentityPrefix.end(), reply.begin());
  PutU16(reply, kPacketLengthOffset, static_cast<uint16_t>(text.size()));
  std::copy(text.begin(), text.end(), reply.begin() + kIdentityTextAt);
  return reply;
}

std::vector<uint8_t> StatusReport(uint8_t step, uint8_t result, uint16_t done, uint16_t total) {
  std::vector<uint8_t> report(8 + kCheckWordSize);
  report[0] = kStatusReportCode;
  report[1] = step;
  report[2] = result;
  PutU16(report, 3, done);
  PutU16(report, 5, total);
  uint8_t sum = 0;
  // Example: FD 40 00 04 00 10 00 sum to 0x151, whose low byte is 0x51, so the balance byte is
  // 0xAF and the eight bytes total 0x100, which is 0 in a byte. A sum of 0 gives 0x100, which the
  // cast turns into 0.
  for (size_t i = 0; i < 7; ++i) sum = static_cast<uint8_t>(sum + report[i]);
  report[7] = static_cast<uint8_t>(0x100 - sum);
  PutU16(report, 8, Chk16(report, 0, 7));
  return report;
}

std::vector<uint8_t> FramePacket(std::span<const uint8_t> packet) {
  // Twice the packet size leaves room for every byte to be escaped into two. The vector is then
  // cut to the length EncodeFrame returns.
  std::vector<uint8_t> frame(2 * packet.size() + kFrameOverhead);
  frame.resize(EncodeFrame(packet, frame, packet.size()));
  return frame;
}

}  // namespace tarvek::sim
