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

  const uint8_t* data = valid.data();
  // The first `byte` in [from, to), or `to`. memchr rather than a loop over the bytes: a frame runs
  // to tens of kilobytes.
  const auto nextOf = [&](uint8_t byte, size_t from, size_t to) {
    const void* found = from < to ? std::memchr(data + from, byte, to - from) : nullptr;
    return found == nullptr ? to : static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
  };

  // The opening END, and a second one right behind it.
  size_t pos = nextOf(kFrameEnd, 0, srcLen);
  if (pos < srcLen) ++pos;
  if (pos < srcLen && valid[pos] == kFrameEnd) ++pos;
  // The closing END: no byte inside a frame is one (ESC DC stands for it).
  const size_t end = nextOf(kFrameEnd, pos, srcLen);

  size_t written = 0;
  bool overflow = false;
  const auto storeRun = [&](size_t from, size_t n) {
    const size_t fits = std::min(n, dest.size() - written);
    if (fits > 0) std::memcpy(dest.data() + written, data + from, fits);
    written += fits;
    if (fits < n) overflow = true;
  };
  const auto storeByte = [&](uint8_t b) {
    if (written < dest.size()) {
      dest[written++] = b;
    } else {
      overflow = true;
    }
  };
  while (pos < srcLen) {
    if (pos == end) {
      DropFront(src, pos + 1, srcLen);
      if (overflow) return kPacketError;
      decodedLen = written;
      return written >= kFrameHeaderSize ? kFrameOk : kPacketError;
    }
    // The plain bytes up to the next ESC (or the closing END), as one run.
    const size_t esc = nextOf(kFrameEsc, pos, end);
    storeRun(pos, esc - pos);
    pos = esc;
    if (pos == end) continue;
    if (pos + 1 >= srcLen) break;  // ESC pending: the frame is not complete yet
    const uint8_t escaped = valid[pos + 1];
    if (escaped == kFrameEscEnd) {
      storeByte(kFrameEnd);
    } else if (escaped == kFrameEscEsc) {
      storeByte(kFrameEsc);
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
