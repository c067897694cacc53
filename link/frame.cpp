#include "link/frame.h"

#include <algorithm>
#include <cstring>

#include "core/checksums.h"
#include "link/little_endian.h"

namespace tarvek {

namespace {

// Removes the first `count` of the `srcLen` valid bytes of `src`, moving the rest to the front.
void DropFront(std::span<uint8_t> src, size_t count, size_t& srcLen) {
  if (count >= srcLen) {
    srcLen = 0;
    return;
  }
  std::memmove(src.data(), src.data() + count, srcLen - count);
  srcLen -= count;
}

}  // namespace

void PutFrameHeader(std::span<uint8_t> record, uint8_t code, uint16_t param, uint8_t family,
                    uint8_t series, uint8_t index, uint16_t length) {
  record[kPacketCodeOffset] = code;
  PutU16(record, kPacketParamOffset, param);
  record[kPacketFamilyOffset] = family;
  record[kPacketSeriesOffset] = series;
  record[kPacketIndexOffset] = index;
  PutU16(record, kPacketLengthOffset, length);
}

size_t SealPacket(std::span<uint8_t> record) {
  if (record.size() < kFrameHeaderSize) return 0;
  const size_t checkAt = kPacketPayloadOffset + GetU16(record, kPacketLengthOffset);
  if (checkAt + kCheckWordSize > record.size()) return 0;
  PutU16(record, checkAt, Chk16(record, 0, static_cast<uint32_t>(checkAt - 1)));
  return checkAt + kCheckWordSize;
}

uint16_t EncodeFrame(std::span<const uint8_t> record, std::span<uint8_t> dest, size_t count) {
  if (count > record.size()) return 0;
  const auto packet = record.first(count);
  const size_t escapes = static_cast<size_t>(std::count_if(
      packet.begin(), packet.end(), [](uint8_t b) { return b == kFrameEnd || b == kFrameEsc; }));
  const size_t frameLen = count + escapes + kFrameOverhead;
  if (frameLen > dest.size() || frameLen > 0xFFFF) return 0;

  size_t out = 0;
  dest[out++] = kFrameEnd;
  for (const uint8_t b : packet) {
    if (b == kFrameEnd) {
      dest[out++] = kFrameEsc;
      dest[out++] = kFrameEscEnd;
    } else if (b == kFrameEsc) {
      dest[out++] = kFrameEsc;
      dest[out++] = kFrameEscEsc;
    } else {
      dest[out++] = b;
    }
  }
  dest[out++] = kFrameEnd;
  for (size_t i = 0; i < kFrameTrailerLength; ++i) dest[out++] = kFrameTrailerByte;
  return static_cast<uint16_t>(out);
}

uint8_t DecodeFrame(std::span<uint8_t> src, std::span<uint8_t> dest, size_t& decodedLen,
                    size_t& srcLen) {
  decodedLen = 0;
  srcLen = std::min(srcLen, src.size());
  const auto valid = src.first(srcLen);

  // The opening END, and a second one right behind it.
  size_t pos =
      static_cast<size_t>(std::find(valid.begin(), valid.end(), kFrameEnd) - valid.begin());
  if (pos < srcLen) ++pos;
  if (pos < srcLen && valid[pos] == kFrameEnd) ++pos;

  size_t written = 0;
  bool overflow = false;
  const auto store = [&](uint8_t b) {
    if (written < dest.size()) {
      dest[written++] = b;
    } else {
      overflow = true;
    }
  };
  while (pos < srcLen) {
    const uint8_t b = valid[pos];
    if (b == kFrameEnd) {
      DropFront(src, pos + 1, srcLen);
      if (overflow) return kPacketError;
      decodedLen = written;
      return written >= kFrameHeaderSize ? kFrameOk : kPacketError;
    }
    if (b != kFrameEsc) {
      store(b);
      ++pos;
      continue;
    }
    if (pos + 1 >= srcLen) break;  // ESC pending: the frame is not complete yet
    const uint8_t escaped = valid[pos + 1];
    if (escaped == kFrameEscEnd) {
      store(kFrameEnd);
    } else if (escaped == kFrameEscEsc) {
      store(kFrameEsc);
    } else {
      if (pos + 2 < srcLen) DropFront(src, pos + 2, srcLen);
      return kPacketError;
    }
    pos += 2;
  }
  return kPacketError;
}

uint8_t CheckReply(std::span<const uint8_t> record, size_t decodedLen) {
  if (decodedLen < kFrameHeaderSize || decodedLen > record.size() ||
      record.size() <= kPacketPayloadOffset) {
    return kPacketError;
  }
  const auto expected = Chk16(record, 0, static_cast<uint32_t>(decodedLen - 3));
  if (GetU16(record, decodedLen - 2) != expected) return kCheckError;
  if (GetU16(record, kPacketLengthOffset) < kResultCodeLengthLimit) {
    return record[kPacketPayloadOffset];
  }
  return kFrameOk;
}

}  // namespace tarvek
