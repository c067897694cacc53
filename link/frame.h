#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvek {

// Packet and frame of the programmer link, the same in both directions.
//
// Packet (little-endian):
//   0  u8   code            command code, or reply code
//   1  u16  param           block number, operation code, seed ...
//   3  u8   ChipFamilyCode  of the selected chip; a few commands put fixed bytes in 1..5
//   4  u8   ChipSeriesCode
//   5  u8   ChipIndex
//   6  u16  length          payload bytes that follow the header
//   8  ...  payload
//   8+length u16 check      Chk16 over bytes 0 .. 7+length
//
// Frame: END, the packet with C0 -> DB DC and DB -> DB DD, END, then five 0xFF trailer bytes.
// A reply whose length field is below 3 carries its result code in byte 8 (0 and 6 mean success).

inline constexpr uint8_t kFrameEnd = 0xC0;
inline constexpr uint8_t kFrameEsc = 0xDB;
inline constexpr uint8_t kFrameEscEnd = 0xDC;
inline constexpr uint8_t kFrameEscEsc = 0xDD;
inline constexpr uint8_t kFrameTrailerByte = 0xFF;
inline constexpr size_t kFrameTrailerLength = 5;
// Opening END, closing END and the trailer.
inline constexpr size_t kFrameOverhead = 2 + kFrameTrailerLength;

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr size_t kPacketCodeOffset = 0;
inline constexpr size_t kPacketParamOffset = 1;
inline constexpr size_t kPacketFamilyOffset = 3;
inline constexpr size_t kPacketSeriesOffset = 4;
inline constexpr size_t kPacketIndexOffset = 5;
inline constexpr size_t kPacketLengthOffset = 6;
inline constexpr size_t kPacketPayloadOffset = 8;
inline constexpr size_t kCheckWordSize = 2;
// A reply whose length field is below this carries a one-byte result code at offset 8.
inline constexpr uint16_t kResultCodeLengthLimit = 3;

// Status of DecodeFrame and CheckReply (also the unit's result-code space).
inline constexpr uint8_t kFrameOk = 0x00;
inline constexpr uint8_t kPacketError = 0x20;
inline constexpr uint8_t kCheckError = 0x23;

// The first decoded byte of a status report, which arrives whatever command is outstanding.
inline constexpr uint8_t kStatusReportCode = 0xFD;

// The device-search probe is the only frame without header and check word; the unit's
// identification reply starts with the same three bytes.
inline constexpr std::array<uint8_t, 10> kSearchProbeFrame{0xC0, 0xA3, 0xA5, 0x35, 0xC0,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::array<uint8_t, 3> kIdentityPrefix{0xA3, 0xA5, 0x35};

// Buffer sizes. The largest packet is a program command: header, job settings, a 4 KB block, a
// driver routine (at most the whole driver image) and the check word. Escaping can double every
// byte, so every frame-sized buffer holds twice that plus the framing; a decoded reply never
// outgrows the frame it came from, so the command record (which also receives replies) is as large
// as the frame buffers.
inline constexpr size_t kJobSettingsSize = 80;
inline constexpr size_t kDataBlockSize = 4096;
inline constexpr size_t kMaxDriverRoutineSize = 16384;
inline constexpr size_t kMaxPacketSize =
    kFrameHeaderSize + kJobSettingsSize + kDataBlockSize + kMaxDriverRoutineSize + kCheckWordSize;
inline constexpr size_t kMaxFrameSize = 2 * kMaxPacketSize + kFrameOverhead;
inline constexpr size_t kCmdRecordSize = kMaxFrameSize;
inline constexpr size_t kTxFrameBufSize = kMaxFrameSize;
inline constexpr size_t kRxFrameBufSize = kMaxFrameSize;
// The serial component hands over at most this many bytes per receive event.
inline constexpr size_t kMaxReceiveChunk = 2048;
// Room for the longest frame still being assembled plus one more receive event.
inline constexpr size_t kRxRawBufSize = kRxFrameBufSize + kMaxReceiveChunk;

static_assert(kMaxFrameSize <= 0xFFFF, "frame lengths travel as 16-bit counts");

// Writes the header fields of a packet (everything but the payload and the check word).
void PutFrameHeader(std::span<uint8_t> record, uint8_t code, uint16_t param, uint8_t family,
                    uint8_t series, uint8_t index, uint16_t length);

// Stores the Chk16 check word behind the payload that the length field announces and returns the
// packet size (10 + length), or 0 without writing when the packet does not fit the record.
size_t SealPacket(std::span<uint8_t> record);

// Frames the first `count` bytes of `record` into `dest` and returns the frame length (count plus
// escapes plus 7). A packet that is longer than `record`, or whose frame would not fit `dest` or a
// 16-bit length, is refused: the result is 0 and `dest` is left untouched.
uint16_t EncodeFrame(std::span<const uint8_t> record, std::span<uint8_t> dest, size_t count);

// Decodes the first frame in the first `srcLen` bytes of `src` into `dest`. Returns kFrameOk for a
// frame of at least 8 decoded bytes, kPacketError otherwise, and consumes bytes from the front of
// `src` (moving the rest down and shrinking `srcLen`):
//   - complete frame: everything through its closing END is consumed, decodedLen = its length
//     (also for a frame shorter than a header, which is still a kPacketError);
//   - no closing END yet (including an ESC as the last byte): nothing is consumed, decodedLen = 0;
//   - bad escape (ESC followed by anything but DC/DD): everything through the bad byte is consumed
//     when more bytes follow it, otherwise nothing; decodedLen = 0;
//   - a complete frame that decodes to more bytes than `dest` holds: consumed like a complete
//   frame,
//     nothing is written past `dest`, decodedLen = 0, kPacketError.
uint8_t DecodeFrame(std::span<uint8_t> src, std::span<uint8_t> dest, size_t& decodedLen,
                    size_t& srcLen);

// Checks a decoded reply of `decodedLen` bytes: kCheckError when the check word in its last two
// bytes is not the Chk16 of the bytes before; otherwise the result code at offset 8 when the length
// field is below 3; otherwise kFrameOk. A reply shorter than a header, or longer than `record`,
// is a kPacketError.
uint8_t CheckReply(std::span<const uint8_t> record, size_t decodedLen);

}  // namespace tarvek
