/*
 * Builds host command packets byte by byte for the simulator tests and reads the replies a SimUnit
 * sends back. Every packet comes from Packet: an 8-byte header with the code, the 16-bit param,
 * the test chip's family, series and index bytes and the payload length, then the payload and a
 * Chk16 check word. Frame then encodes it for the wire. Settings, job header and firmware builders
 * fill their fixed layouts, masking the payload where the format calls for it. DecodeStream,
 * Exchange and OnlyReply turn the unit's output into decoded frames, and ResultOf, PayloadOf and
 * CheckWordOk read fields out of one reply.
 */
#include "tests/sim/host_packets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/checksums.h"
#include "link/frame.h"

namespace tarvek::sim::testing {

namespace {

// Little-endian: low byte first.
void Put16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// Joins spans in order into one new vector, used to build payloads from their parts.
std::vector<uint8_t> Concat(std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

std::vector<uint8_t> JobSettingsBlock(const SettingsValues& v) {
  std::vector<uint8_t> b(80, 0);
  b[1] = 0x20;
  b[3] = kFamily;
  b[4] = kSeries;
  b[5] = kIndex;
  b[6] = 0x9C;  // the random byte
  b[7] = v.autoDetect;
  Put32(b, 16, v.prgDataSize);
  Put32(b, 20, v.eepSize);
  Put32(b, 24, 0x10001000);
  // With no EEP size this word is all ones.
  Put32(b, 28, v.eepSize == 0 ? 0xFFFFFFFF : 0x10E00000);
  b[32] = 0x80;
  b[33] = 0x80;
  b[35] = v.cfgByte3;
  b[36] = 1;
  b[37] = 16;
  b[40] = 10;
  b[41] = 10;
  b[42] = 17;
  b[43] = 17;
  Put16(b, 44, 256);
  Put16(b, 48, v.flashChk16);
  b[64] = v.bmiLow;
  b[65] = v.bmiHigh;
  Put16(b, 68, 50);
  if (v.readLen != 0) {
    // These writes come after the others and overwrite bytes 48 to 53, flashChk16 included,
    // whenever readLen is not 0.
    Put32(b, 48, v.readAddr);
    Put16(b, 52, v.readLen);
  }
  return b;
}

std::vector<uint8_t> Packet(uint8_t code, uint16_t param, std::span<const uint8_t> payload) {
  std::vector<uint8_t> p(8 + payload.size() + 2);
  p[0] = code;
  Put16(p, 1, param);
  p[3] = kFamily;
  p[4] = kSeries;
  p[5] = kIndex;
  Put16(p, 6, static_cast<uint16_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), p.begin() + 8);
  // As at every Chk16 call here, the third argument is the index of the last byte before the check
  // word. For a 1-byte payload the word covers bytes 0 to 8 and goes to bytes 9 and 10.
  Put16(p, 8 + payload.size(), Chk16(p, 0, static_cast<uint32_t>(7 + payload.size())));
  return p;
}

std::vector<uint8_t> Frame(std::span<const uint8_t> packet) {
  // Escaping can at most double each byte, and kFrameOverhead covers the ENDs and trailer. The
  // buffer is then cut to the length EncodeFrame returns.
  std::vector<uint8_t> frame(2 * packet.size() + kFrameOverhead);
  frame.resize(EncodeFrame(packet, frame, packet.size()));
  return frame;
}

std::vector<uint8_t> OperationPacket(uint16_t operation, const SettingsValues& values,
                                     std::span<const uint8_t> routine) {
  auto settings = JobSettingsBlock(values);
  if (operation == 0x0079) settings.resize(64);
  return Packet(0x93, operation, Concat({settings, routine}));
}

std::vector<uint8_t> WriteBmiPacket(std::span<const uint8_t> option1024,
                                    const SettingsValues& values) {
  return Packet(0x93, 0x0035, Concat({JobSettingsBlock(values), option1024}));
}

std::vector<uint8_t> ProgramPacket(uint8_t code, uint16_t block, std::span<const uint8_t> data4096,
                                   const SettingsValues& values, std::span<const uint8_t> routine) {
  return Packet(code, block, Concat({JobSettingsBlock(values), data4096, routine}));
}

std::vector<uint8_t> ReadBlockPacket(uint8_t code, uint16_t block, const SettingsValues& values) {
  return Packet(code, block, JobSettingsBlock(values));
}

std::vector<uint8_t> DataBlockPacket(uint8_t code, uint16_t block,
                                     std::span<const uint8_t> data4096) {
  return Packet(code, block, data4096);
}

std::array<uint8_t, 512> JobHeaderBlock(const HeaderValues& v) {
  std::array<uint8_t, 512> b{};
  b[0] = 'Z';
  b[1] = 'W';
  b[2] = 'L';
  b[3] = 'P';
  auto settings = JobSettingsBlock(v.settings);
  // Bytes 10 and 11 of the settings copy are replaced before the copy goes to header bytes 4 to
  // 83.
  Put16(settings, 10, 0x4321);  // JobRandom
  std::copy(settings.begin(), settings.end(), b.begin() + 4);
  b[84] = v.snFlags;
  b[85] = 4;
  Put32(b, 86, v.maxProgCount);
  Put16(b, 90, v.snStride);
  Put32(b, 92, v.snAddr);
  Put32(b, 96, v.snFirst);
  Put16(b, 100, 0x1234);
  Put32(b, 102, 0x00ABCDEF);
  // The 332 option bytes are split: the first 128 go to byte 112 and the other 204 to byte 304.
  std::copy_n(v.option.begin(), 128, b.begin() + 112);
  // Names are cut to 16 and 48 bytes. Shorter names leave the rest of their field zero.
  std::copy_n(v.chipName.begin(), std::min<size_t>(16, v.chipName.size()), b.begin() + 240);
  std::copy_n(v.fileName.begin(), std::min<size_t>(48, v.fileName.size()), b.begin() + 256);
  std::copy_n(v.option.begin() + 128, 204, b.begin() + 304);
  Put16(b, 508, Chk16(b, 0, 507));
  uint16_t sum = 0;
  // This 16-bit byte sum also covers the Chk16 word just stored at 508 and 509, so the check word
  // has to be written first.
  for (size_t i = 0; i < 510; ++i) sum = static_cast<uint16_t>(sum + b[i]);
  Put16(b, 510, sum);
  return b;
}

std::vector<uint8_t> JobHeaderPacket(uint16_t seed, std::span<const uint8_t> block512) {
  std::vector<uint8_t> payload = Concat({block512, block512});
  // The top bit of each key byte is set. For seed 5: k0 = (5 ^ 0x3E) | 0x80 = 0xBB and k1 = 0x5E |
  // 0x80 = 0xDE.
  const uint8_t k0 = static_cast<uint8_t>(((seed & 0xFF) ^ 0x3E) | 0x80);
  const uint8_t k1 = static_cast<uint8_t>(((seed >> 8) ^ 0x5E) | 0x80);
  // The payload is 1024 bytes when given a 512-byte block, so the bytes pair up evenly.
  for (size_t i = 0; i < payload.size(); i += 2) {
    payload[i] ^= k0;
    payload[i + 1] ^= k1;
  }
  return Packet(0x53, seed, payload);
}

std::vector<uint8_t> DriverPacket(std::span<const uint8_t> image2048, uint16_t driverSize) {
  return Packet(0x5F, driverSize, image2048);
}

std::vector<uint8_t> StartOfflinePacket() {
  std::vector<uint8_t> p{0x8A, 0x52, 0x45, 0x53, 0x54, 0xA8, 0x02, 0x00, 0x00, 0x00, 0, 0};
  Put16(p, 10, Chk16(p, 0, 9));
  return p;
}

std::vector<uint8_t> FirmwareBlockPacket(uint8_t block, std::span<const uint8_t> firmware,
                                         uint16_t mask, uint8_t fillerSeed) {
  // The payload is 0x1020 = 4128 bytes: the masked firmware half, the filler half, and 32 zero
  // bytes.
  std::vector<uint8_t> p(8 + 4128 + 2, 0);
  p[0] = 0xB7;
  // Bytes 1 to 5 are written by hand, so the block byte and the mask replace the usual param and
  // chip bytes.
  p[1] = static_cast<uint8_t>(block * 4);
  Put16(p, 2, mask);
  p[4] = 0x11;
  p[5] = 0x22;
  Put16(p, 6, 0x1020);
  const uint8_t low = static_cast<uint8_t>(mask & 0xFF);
  const uint8_t high = static_cast<uint8_t>(mask >> 8);
  uint8_t filler = fillerSeed;
  for (size_t g = 0; g < 2048; g += 4) {
    for (size_t j = 0; j < 3; ++j) {
      // A fixed recurrence from the seed. With seed 5 the first value is (5 * 29 + 7) % 255 = 152.
      // The fourth byte of each filler group stays 0.
      filler = static_cast<uint8_t>((filler * 29 + 7) % 255);
      p[8 + 2048 + g + j] = filler;
    }
    p[8 + g] = static_cast<uint8_t>(firmware[g] ^ low);
    p[8 + g + 1] = static_cast<uint8_t>(firmware[g + 1] ^ high);
    // The fourth byte of each group is left 0, so it is never sent.
    p[8 + g + 2] = static_cast<uint8_t>(firmware[g + 2] ^ low);
  }
  // The firmware half is then XORed with the filler half, so the receiver needs both halves to
  // recover the data.
  for (size_t i = 0; i < 2048; ++i) p[8 + i] ^= p[8 + 2048 + i];
  Put16(p, 8 + 4128, Chk16(p, 0, 8 + 4128 - 1));
  return p;
}

std::vector<uint8_t> FirmwareFinishPacket() {
  std::vector<uint8_t> p{0xBD, 0x00, 0x52, 0x53, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0, 0};
  Put16(p, 10, Chk16(p, 0, 9));
  return p;
}

std::vector<std::vector<uint8_t>> DecodeStream(std::span<const uint8_t> bytes) {
  // DecodeFrame works on a mutable copy. srcLen counts the bytes not yet consumed.
  std::vector<uint8_t> src(bytes.begin(), bytes.end());
  std::vector<uint8_t> dest(src.size() + 1);
  std::vector<std::vector<uint8_t>> frames;
  size_t srcLen = src.size();
  while (srcLen > 0) {
    const size_t before = srcLen;
    size_t decodedLen = 0;
    DecodeFrame(src, dest, decodedLen, srcLen);
    // Calls that yield no bytes add no frame, so empty frames between ENDs are left out.
    if (decodedLen > 0) frames.emplace_back(dest.begin(), dest.begin() + decodedLen);
    if (srcLen == before) break;  // no complete frame left
  }
  return frames;
}

std::vector<std::vector<uint8_t>> Exchange(SimUnit& unit, std::span<const uint8_t> packet) {
  unit.Feed(Frame(packet));
  return DecodeStream(unit.TakeOutput());
}

std::vector<uint8_t> OnlyReply(SimUnit& unit, std::span<const uint8_t> packet) {
  auto replies = Exchange(unit, packet);
  EXPECT_EQ(replies.size(), 1u);
  // A wrong count fails the test but still returns the first reply, or an empty vector when there
  // is none.
  return replies.empty() ? std::vector<uint8_t>{} : replies.front();
}

int ResultOf(std::span<const uint8_t> reply) {
  // -2 when the reply is too short to hold the byte after the 8-byte header.
  if (reply.size() < 9) return -2;
  const uint16_t length = static_cast<uint16_t>(reply[6] | (reply[7] << 8));
  return length < 3 ? reply[8] : -1;
}

std::span<const uint8_t> PayloadOf(std::span<const uint8_t> reply) {
  if (reply.size() < 10) return {};
  const size_t length = static_cast<size_t>(reply[6] | (reply[7] << 8));
  // The length is clipped to the bytes present before the check word, so a length field that is
  // too large cannot reach past the reply.
  return reply.subspan(8, std::min(length, reply.size() - 10));
}

bool CheckWordOk(std::span<const uint8_t> reply) {
  if (reply.size() < 10) return false;
  // The stored word is read little-endian from the last two bytes, and the computed one covers
  // everything before them.
  const uint16_t stored = static_cast<uint16_t>(reply[reply.size() - 2] | (reply.back() << 8));
  return stored == Chk16(reply, 0, static_cast<uint32_t>(reply.size() - 3));
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  // Cut to 8 bits. For i = 200 and seed 0: (2600 ^ 1) = 2601, whose low byte is 41.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 13 + seed) ^ (i >> 7));
  return data;
}

}  // namespace tarvek::sim::testing
