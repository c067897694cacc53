/*
 * Builds each link command against a LinkFixture that captures every sent frame with its port,
 * then unframes the last one and compares it byte for byte with a packet built by hand. The
 * packets seen here start with an 8-byte header holding a code, a little-endian parameter, the
 * chip's family, series and index bytes, and a little-endian payload length. The payload follows,
 * and a 16-bit check closes the packet. The fixture's random source hands out queued values and
 * records each range it is asked for, which pins the random bytes inside the 80-byte job settings
 * block. Driver tests load a routine table so the extra bytes a unit's state selects can be traced
 * back to their slice of the driver image.
 */
#include "link/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/job_blocks.h"
#include "tests/link/link_fixture.h"
#include "tests/link/reference_check.h"
#include "tests/support/driver_file_writer.h"

namespace tarvek {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReferenceChk16;
using testing::Unframe;
using testing::WithCheck;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Copies count elements from first without bounds checks, so first + count must stay within the
// container.
Bytes Range(const auto& container, size_t first, size_t count) {
  return Bytes(container.begin() + static_cast<long>(first),
               container.begin() + static_cast<long>(first + count));
}

// Every field of the job with a value of its own, so that a field in the wrong place shows.
class CommandTest : public testing::LinkFixture {
 protected:
  CommandTest() {
    chip.ChipName = "XMC1100-T038x0064";
    chip.ChipTypeCode = 0x20;
    chip.ChipFamilyCode = 0x58;
    chip.ChipSeriesCode = 0x11;
    chip.ChipIndex = 0x05;
    chip.EepSize = 0x2400;
    chip.FlashStartAddr = 0x10001000;
    chip.EepStartAddr = 0x20000400;
    chip.FlashImageOffset = 4096;
    chip.FlashPageSize = 0x0100;
    chip.ChipCfg = {0x90, 0x81, 0x82, 0x3F, 0x02, 0x05, 0x06, 0x07, 0x0A};
    chip.BmiLow = 0xC3;
    chip.BmiHigh = 0xF8;
    images->PrgDataSize = 0x5000;
    images->FlashChk16 = 0x1234;
    images->FlashSum16 = 0x5678;
    images->EepChk16 = 0x9ABC;
    images->EepSum16 = 0xDEF0;
    images->OptChk16 = 0x1357;
    images->OptSum16 = 0x2468;
    images->FileAcc32 = 0x89ABCDEF;
    images->ObjFileName = "demo.hex";
    for (size_t i = 0; i < images->FlashImage.size(); ++i) {
      images->FlashImage[i] = static_cast<uint8_t>((i >> 4) ^ i);
    }
    for (size_t i = 0; i < images->EepImage.size(); ++i) {
      images->EepImage[i] = static_cast<uint8_t>(0xC0 + (i % 32));
    }
    for (size_t i = 0; i < images->ChipOptionData.size(); ++i) {
      images->ChipOptionData[i] = static_cast<uint8_t>(i * 3);
    }
    job.DevAddr = 0x21;
    job.AutoDetect = 15;
    job.CfgByte8 = 0x31;
    job.CfgByte9 = 0x32;
    job.PowerDownDelay = 0x0B;
    job.ChipInDelay = 0x11;
    job.ChipOutDelay = 0x12;
    job.CfgWord46 = 0x4647;
    job.CfgWord66 = 0x6667;
    job.RunTime = 0x0032;
    job.SnFlags = 0x45;
    job.SnSize = 4;
    job.MaxProgCount = 0x01020304;
    job.SnStep = 5;
    job.SnValue = 100;
    job.SnAddr = 0x0000FFF0;
    job.ReadAddr = 0x10001234;
    job.ReadLen = 0x0040;
    link->UnitCount = 4;
  }

  // The job settings block written out by hand from the fixture's values.
  static Bytes ExpectedSettings(uint8_t randomByte, uint16_t jobRandom) {
    // Multi-byte fields are little-endian, so PrgDataSize 0x5000 appears as 00 50 00 00. Byte 6 is
    // the per-packet random byte and bytes 10..11 are the job random value.
    return {
        0x00,
        0x20,
        0x21,
        0x58,
        0x11,
        0x05,
        randomByte,
        0x0F,  // 0..7
        0x31,
        0x32,
        static_cast<uint8_t>(jobRandom & 0xFF),
        static_cast<uint8_t>(jobRandom >> 8),  // 8..11
        0x00,
        0x00,
        0x00,
        0x00,  // 12..15
        0x00,
        0x50,
        0x00,
        0x00,  // 16 PrgDataSize
        0x00,
        0x24,
        0x00,
        0x00,  // 20 EepSize
        0x00,
        0x10,
        0x00,
        0x10,  // 24 FlashStartAddr
        0x00,
        0x04,
        0x00,
        0x20,  // 28 EepStartAddr
        0x90,
        0x81,
        0x82,
        0x3F,
        0x02,
        0x05,
        0x06,
        0x07,
        0x0A,  // 32 ChipCfg
        0x0B,
        0x11,
        0x12,  // 41..43 delays
        0x00,
        0x01,
        0x47,
        0x46,  // 44 page size, 46 CfgWord46
        0x34,
        0x12,
        0x78,
        0x56,
        0xBC,
        0x9A,
        0xF0,
        0xDE,  // 48 flash, eep checks
        0x57,
        0x13,
        0x68,
        0x24,  // 56 option checks
        0x00,
        0x00,
        0x00,
        0x00,  // 60..63
        0xC3,
        0xF8,
        0x67,
        0x66,
        0x32,
        0x00,  // 64 BMI, CfgWord66, RunTime
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
    };
  }

  // A missing packet fails the test and returns an empty vector, so comparisons that follow do not
  // read past the end.
  Bytes LastPacket() {
    EXPECT_FALSE(sent.empty());
    if (sent.empty()) return {};
    return Unframe(sent.back().frame);
  }

  // A driver whose routine table points at distinct slices of its code.
  void LoadDummyDriver() {
    testing::DriverFileContent content;
    content.code = testing::DummyDriverCode(3000);
    // Each pair is an offset and a length in the code. The later tests tie these slices to blank
    // check, read checksum, erase, programming and BMI writes.
    content.routines = {{{64, 10}, {100, 20}, {200, 30}, {300, 256}, {1000, 64}}};
    const Bytes plain = testing::PlainDriverFile(content);
    std::copy(plain.begin(), plain.end(), driver.DriverImage.begin());
    driver.DriverSize = static_cast<uint16_t>(plain.size());
    chip.NeedFlashDriver = true;
  }
};

TEST_F(CommandTest, JobSettingsBlockSitsBehindEveryOperationHeader) {
  ASSERT_EQ(ExpectedSettings(0, 0).size(), 80u);
  struct Case {
    uint8_t code;
    uint16_t param;
  };
  const std::vector<Case> cases = {
      {0x93, 0x0003}, {0x93, 0x0005}, {0x93, 0x0030}, {0x93, 0x0033},
      {0x93, 0x003C}, {0x9B, 0x0008}, {0x9D, 0x0104},
  };
  uint8_t randomByte = 0x40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    random.values = {randomByte};
    random.ranges.clear();
    ASSERT_TRUE(SendOperation(ctx, c.code, c.param, 3));
    // The length bytes 0x50 0x00 give an 80-byte payload, which is just the settings block, so the
    // packet is 8 + 80 + 2 = 90 bytes.
    const Bytes header = {c.code,
                          static_cast<uint8_t>(c.param & 0xFF),
                          static_cast<uint8_t>(c.param >> 8),
                          0x58,
                          0x11,
                          0x05,
                          0x50,
                          0x00};
    EXPECT_EQ(LastPacket(), WithCheck(Concat({header, ExpectedSettings(randomByte, 0)})));
    // Exactly one random value with range 255 is drawn per packet, and it lands in settings byte
    // 6.
    EXPECT_EQ(random.ranges, std::vector<uint32_t>{255});
    EXPECT_EQ(sent.back().port, 3);
    ++randomByte;
  }
  EXPECT_EQ(LastPacket().size(), 90u);
}

TEST_F(CommandTest, ReadAddressCarriesTheWindowInTheFirst64Bytes) {
  random.values = {7};
  ASSERT_TRUE(SendReadAddress(ctx, kOpReadAddress, 0));
  Bytes block = ExpectedSettings(7, 0);
  // The read command sends only the first 64 settings bytes, with ReadAddr and ReadLen written
  // over bytes 48..53. Those bytes sit at packet offsets 56..61 behind the 8-byte header.
  block.resize(64);
  std::copy_n(Bytes{0x34, 0x12, 0x00, 0x10, 0x40, 0x00}.begin(), 6, block.begin() + 48);
  const Bytes packet = LastPacket();
  EXPECT_EQ(packet, WithCheck(Concat({{0x93, 0x79, 0x00, 0x58, 0x11, 0x05, 0x40, 0x00}, block})));
  ASSERT_EQ(packet.size(), 74u);
  EXPECT_EQ(Range(packet, 56, 4), (Bytes{0x34, 0x12, 0x00, 0x10}));
  EXPECT_EQ(Range(packet, 60, 2), (Bytes{0x40, 0x00}));
}

TEST_F(CommandTest, ReadAddressNeverTakesADriverRoutine) {
  LoadDummyDriver();
  for (const uint8_t state : {uint8_t{58}, uint8_t{16}}) {
    link->UnitState[0] = state;
    ASSERT_TRUE(SendReadAddress(ctx, kOpReadAddress, 0));
    // Even in state 16, which adds a routine to other operations, the read packet stays 8 + 64 + 2
    // bytes.
    EXPECT_EQ(LastPacket().size(), 74u);
  }
}

TEST_F(CommandTest, WriteBmiCarriesTheFirstKilobyteOfOptionData) {
  random.values = {0x99};
  ASSERT_TRUE(SendWriteBmi(ctx, 1));
  const Bytes packet = LastPacket();
  // Length 0x0450 is 80 + 1024, so the packet is 8 + 1104 + 2 = 1114 bytes.
  EXPECT_EQ(packet, WithCheck(Concat({{0x93, 0x35, 0x00, 0x58, 0x11, 0x05, 0x50, 0x04},
                                      ExpectedSettings(0x99, 0),
                                      Range(images->ChipOptionData, 0, 1024)})));
  EXPECT_EQ(packet.size(), 1114u);
}

TEST_F(CommandTest, DataBlocksCarryFourKilobytesFromTheirImage) {
  struct Case {
    const char* name;
    bool (*send)(const LinkContext&, uint16_t, uint32_t, int);
    uint8_t code;
    uint16_t block;
    uint32_t offset;
    bool flash;
    bool settings;
  };
  const std::vector<Case> cases = {
      {"flash block 0", SendFlashBlock, 0x55, 0, 4096, true, false},
      {"flash block 8", SendFlashBlock, 0x55, 8, 4096, true, false},
      {"eep block 4", SendEepBlock, 0x5A, 4, 0, false, false},
      {"program flash 4", SendProgFlash, 0x95, 4, 4096, true, true},
      {"program eep 0", SendProgEep, 0x99, 0, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    random.values = {0x12};
    ASSERT_TRUE(c.send(ctx, c.block, c.offset, 2));
    const auto& image =
        c.flash ? Bytes(images->FlashImage.begin(), images->FlashImage.end()) : images->EepImage;
    // The block number counts kilobytes. Block n carries 4096 bytes starting at offset + n * 1024,
    // so neighbouring blocks overlap.
    const Bytes data = Range(image, c.offset + size_t{c.block} * 1024, 4096);
    // Length 0x1000 is the data alone and 0x1050 adds the 80 settings bytes, giving 4106- or
    // 4186-byte packets.
    const Bytes lengthField = c.settings ? Bytes{0x50, 0x10} : Bytes{0x00, 0x10};
    const Bytes header =
        Concat({{c.code, static_cast<uint8_t>(c.block), 0x00, 0x58, 0x11, 0x05}, lengthField});
    const Bytes expected = c.settings ? WithCheck(Concat({header, ExpectedSettings(0x12, 0), data}))
                                      : WithCheck(Concat({header, data}));
    EXPECT_EQ(LastPacket(), expected);
    EXPECT_EQ(expected.size(), c.settings ? 4186u : 4106u);
  }
}

TEST_F(CommandTest, ABlockOutsideItsImageIsNotSent) {
  // This is the highest block whose 4096-byte window ends exactly at the image's end when the
  // offset is 0. One more byte of offset passes the end.
  const uint16_t lastFlashBlock = static_cast<uint16_t>((images->FlashImage.size() - 4096) / 1024);
  EXPECT_TRUE(SendFlashBlock(ctx, lastFlashBlock, 0, 0));
  EXPECT_FALSE(SendFlashBlock(ctx, lastFlashBlock, 1, 0));
  EXPECT_FALSE(SendProgFlash(ctx, 0xFFFF, 4096, 0));
  EXPECT_FALSE(SendEepBlock(ctx, 61, 0, 0));
  EXPECT_FALSE(SendProgEep(ctx, 60, 1, 0));
  // Refused blocks never reach the port. Only the first call was sent.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(CommandTest, DriverDownloadSendsTheFirstTwoKilobytes) {
  LoadDummyDriver();
  ASSERT_TRUE(SendDriver(ctx, 9));
  // The parameter field carries the driver size, and length 0x0800 sends 2048 bytes, for 2058 in
  // all.
  const Bytes size = {static_cast<uint8_t>(driver.DriverSize & 0xFF),
                      static_cast<uint8_t>(driver.DriverSize >> 8)};
  EXPECT_EQ(
      LastPacket(),
      WithCheck(Concat(
          {{0x5F}, size, {0x58, 0x11, 0x05, 0x00, 0x08}, Range(driver.DriverImage, 0, 2048)})));
  EXPECT_EQ(LastPacket().size(), 2058u);
}

TEST_F(CommandTest, DriverRoutineFollowsTheOperationOfTheUnit) {
  LoadDummyDriver();
  struct Case {
    const char* name;
    uint8_t state;
    int command;  // 0 operation, 1 program flash, 2 program eep, 3 write BMI, 4 read flash
    size_t fixedPayload;
    size_t routineOffset;
    size_t routineLength;
  };
  const std::vector<Case> cases = {
      {"blank check", 16, 0, 80, 64, 10},
      {"read checksum", 42, 0, 80, 100, 20},
      {"erase", 21, 0, 80, 200, 30},
      {"program flash", 25, 1, 4176, 300, 256},
      {"program eep", 26, 2, 4176, 300, 256},
      {"write BMI", 31, 3, 1104, 1000, 64},
      {"verify: none", 32, 4, 80, 0, 0},
      {"read BMI: none", 44, 0, 80, 0, 0},
      {"verify by checksum: read checksum's", 43, 0, 80, 100, 20},
      {"idle: none", 240, 0, 80, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link->UnitState[5] = c.state;
    switch (c.command) {
      case 0:
        ASSERT_TRUE(SendOperation(ctx, kCmdOperation, kOpBlankCheck, 5));
        break;
      case 1:
        ASSERT_TRUE(SendProgFlash(ctx, 0, 4096, 5));
        break;
      case 2:
        ASSERT_TRUE(SendProgEep(ctx, 0, 0, 5));
        break;
      case 3:
        ASSERT_TRUE(SendWriteBmi(ctx, 5));
        break;
      default:
        ASSERT_TRUE(SendOperation(ctx, kCmdReadFlash, 0, 5));
        break;
    }
    const Bytes packet = LastPacket();
    // The routine goes after the fixed payload and is counted in the length field at bytes 6..7.
    const size_t length = c.fixedPayload + c.routineLength;
    ASSERT_EQ(packet.size(), 8 + length + 2);
    EXPECT_EQ(packet[6] | (packet[7] << 8), static_cast<int>(length));
    EXPECT_EQ(Range(packet, 8 + c.fixedPayload, c.routineLength),
              Range(driver.DriverImage, c.routineOffset, c.routineLength));
    // The check covers every byte of the packet before it, routine included.
    EXPECT_EQ(packet[8 + length] | (packet[9 + length] << 8), ReferenceChk16(packet, 8 + length));
  }
}

TEST_F(CommandTest, NoRoutineWithoutDriverOrAfterAFailedLoad) {
  LoadDummyDriver();
  link->UnitState[0] = 16;
  // Without NeedFlashDriver, no routine is added even though a driver is loaded.
  chip.NeedFlashDriver = false;
  ASSERT_TRUE(SendOperation(ctx, kCmdOperation, kOpBlankCheck, 0));
  EXPECT_EQ(LastPacket().size(), 90u);

  chip.NeedFlashDriver = true;
  // An all-0xFF driver image gives no routine in any state, so every packet keeps its base size.
  std::fill(driver.DriverImage.begin(), driver.DriverImage.end(), 0xFF);
  for (const uint8_t state : {uint8_t{16}, uint8_t{25}, uint8_t{31}}) {
    link->UnitState[0] = state;
    ASSERT_TRUE(SendOperation(ctx, kCmdOperation, kOpBlankCheck, 0));
    EXPECT_EQ(LastPacket().size(), 90u);
    ASSERT_TRUE(SendProgFlash(ctx, 0, 4096, 0));
    EXPECT_EQ(LastPacket().size(), 4186u);
    ASSERT_TRUE(SendWriteBmi(ctx, 0));
    EXPECT_EQ(LastPacket().size(), 1114u);
  }
}

TEST_F(CommandTest, LargestPacketFullyEscapedIsFramed) {
  chip.NeedFlashDriver = true;
  // The driver is filled with 0xC0 and the flash with 0xDB, which the test name counts as fully
  // escaped. The packet carries 8 + 80 + 4096 bytes, then a 16384-byte routine from offset 0, then
  // 2 check bytes.
  std::fill(driver.DriverImage.begin(), driver.DriverImage.end(), 0xC0);
  driver.DriverImage[44] = 0x00;  // program routine: the whole image
  driver.DriverImage[45] = 0x00;
  driver.DriverImage[46] = 0x00;
  driver.DriverImage[47] = 0x40;
  std::fill(images->FlashImage.begin(), images->FlashImage.end(), 0xDB);
  link->UnitState[0] = 25;
  ASSERT_TRUE(SendProgFlash(ctx, 0, 4096, 0));
  const Bytes packet = LastPacket();
  ASSERT_EQ(packet.size(), kMaxPacketSize);
  EXPECT_EQ(Range(packet, 4184, 16384), Range(driver.DriverImage, 0, 16384));
}

TEST_F(CommandTest, StartOfflineIsAFixedPacket) {
  ASSERT_TRUE(SendStartOffline(ctx, 6));
  // Start-offline carries no chip fields and no random byte, so its packet never changes.
  EXPECT_EQ(LastPacket(), WithCheck({0x8A, 0x52, 0x45, 0x53, 0x54, 0xA8, 0x02, 0x00, 0x00, 0x00}));
}

TEST_F(CommandTest, SearchProbeIsTheSameFixedFrameOnEveryPort) {
  for (int port = 0; port < kMaxUnits; ++port) {
    ASSERT_TRUE(SendSearch(ctx, port));
    EXPECT_EQ(sent.back().port, port);
    // The search probe is a raw frame, not built from chip or job fields, so it is identical on
    // every port.
    EXPECT_EQ(sent.back().frame,
              (Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  }
}

TEST_F(CommandTest, SendResultAndInvalidPortsReachTheCaller) {
  sendResult = false;
  EXPECT_FALSE(SendStartOffline(ctx, 0));
  EXPECT_FALSE(SendSearch(ctx, 0));
  EXPECT_EQ(sent.size(), 2u);
  sendResult = true;
  // Ports -1 and 10 are refused before anything is sent, so sent stays at 2.
  EXPECT_FALSE(SendStartOffline(ctx, -1));
  EXPECT_FALSE(SendOperation(ctx, kCmdOperation, kOpErase, 10));
  EXPECT_FALSE(SendSearch(ctx, 10));
  EXPECT_EQ(sent.size(), 2u);
}

// The job header block, written out field by field around a job settings block.
Bytes ExpectedJobHeader(const MemoryImages& images, const Bytes& settings, uint16_t stride,
                        uint32_t first, const std::string& chipField,
                        const std::string& fileField) {
  // The block is 'ZWLP', the 80 settings bytes, SnFlags and SnSize, MaxProgCount, the stride,
  // SnAddr 0xFFF0, the port's first serial, FlashSum16, FileAcc32, six zeros, 128 option bytes, a
  // 16-byte chip name, a 48-byte file name and the next 204 option bytes. That totals 508 bytes.
  Bytes h = {'Z', 'W', 'L', 'P'};
  h.insert(h.end(), settings.begin(), settings.end());
  h.push_back(0x45);  // SnFlags
  h.push_back(0x04);  // SnSize
  h.insert(h.end(), {0x04, 0x03, 0x02, 0x01});
  h.insert(h.end(), {static_cast<uint8_t>(stride & 0xFF), static_cast<uint8_t>(stride >> 8)});
  h.insert(h.end(), {0xF0, 0xFF, 0x00, 0x00});
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(first >> (8 * i)));
  h.insert(h.end(), {0x78, 0x56, 0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0, 0, 0});
  h.insert(h.end(), images.ChipOptionData.begin(), images.ChipOptionData.begin() + 128);
  Bytes chipName(chipField.begin(), chipField.end());
  chipName.resize(16, 0);
  Bytes fileName(fileField.begin(), fileField.end());
  fileName.resize(48, 0);
  h.insert(h.end(), chipName.begin(), chipName.end());
  h.insert(h.end(), fileName.begin(), fileName.end());
  h.insert(h.end(), images.ChipOptionData.begin() + 128, images.ChipOptionData.begin() + 332);
  EXPECT_EQ(h.size(), 508u);
  // The check brings it to 510 bytes, and a 16-bit byte sum over those makes the 512-byte copy.
  h = WithCheck(h);
  uint32_t sum = 0;
  for (const uint8_t b : h) sum += b;
  h.push_back(static_cast<uint8_t>(sum & 0xFF));
  h.push_back(static_cast<uint8_t>((sum >> 8) & 0xFF));
  return h;
}

TEST_F(CommandTest, JobHeaderKeysAlwaysHaveBitSeven) {
  for (uint32_t seed = 0; seed <= 0xFFFF; ++seed) {
    const auto keys = JobHeaderKeys(static_cast<uint16_t>(seed));
    ASSERT_TRUE((keys[0] & 0x80) && (keys[1] & 0x80)) << seed;
    // Each key is its seed byte XORed with a constant and with bit 7 forced on, checked for all
    // 65536 seeds.
    ASSERT_EQ(keys[0] & 0x7F, ((seed & 0xFF) ^ 0x3E) & 0x7F);
    ASSERT_EQ(keys[1] & 0x7F, ((seed >> 8) ^ 0x5E) & 0x7F);
  }
}

TEST_F(CommandTest, JobHeaderIsTwoScrambledCopiesWithThePortsSerialNumbers) {
  struct Case {
    const char* name;
    int port;
    int units;
    uint16_t step;
    uint32_t value;
    uint16_t seed;
    std::string chipName, fileName;
    uint16_t stride;
    uint32_t first;
    std::string chipField, fileField;
  };
  const std::vector<Case> cases = {
      {"port 2 of 4", 2, 4, 5, 100, 0x1234, "XMC1100-T038x0064", "demo.hex", 20, 110,
       "XMC1100-T038x006", "demo.hex"},
      {"port 0 of 3", 0, 3, 1, 7, 0xFFFE, "XMC1302", "", 3, 7, "XMC1302", "?"},
      {"wrapping", 9, 10, 0x2000, 0xFFFFFFF0, 0x0000, "", std::string(60, 'f'), 0x4000, 0x00011FF0,
       "?", std::string(48, 'f')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link->UnitCount = c.units;
    job.SnStep = c.step;
    job.SnValue = c.value;
    chip.ChipName = c.chipName;
    images->ObjFileName = c.fileName;
    random.values = {0xBEEF, 0x77};  // JobRandom first, then the settings' random byte
    random.ranges.clear();
    ASSERT_TRUE(SendJobHeader(ctx, c.seed, c.port));
    EXPECT_EQ(random.ranges, (std::vector<uint32_t>{65535, 255}));

    const Bytes packet = LastPacket();
    // Length 0x0400 gives 8 + 1024 + 2 = 1034 bytes.
    ASSERT_EQ(packet.size(), 1034u);
    EXPECT_EQ(Range(packet, 0, 8),
              (Bytes{0x53, static_cast<uint8_t>(c.seed & 0xFF), static_cast<uint8_t>(c.seed >> 8),
                     0x58, 0x11, 0x05, 0x00, 0x04}));
    EXPECT_EQ(packet[1032] | (packet[1033] << 8), ReferenceChk16(packet, 1032));

    const uint8_t k0 = static_cast<uint8_t>(((c.seed & 0xFF) ^ 0x3E) | 0x80);
    const uint8_t k1 = static_cast<uint8_t>(((c.seed >> 8) ^ 0x5E) | 0x80);
    Bytes payload = Range(packet, 8, 1024);
    // Even payload bytes are XORed with k0 and odd bytes with k1. XOR again restores the plain
    // header.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= (i % 2 == 0) ? k0 : k1;
    const Bytes want = ExpectedJobHeader(*images, ExpectedSettings(0x77, 0xBEEF), c.stride, c.first,
                                         c.chipField, c.fileField);
    EXPECT_EQ(Range(payload, 0, 512), want);
    EXPECT_EQ(Range(payload, 512, 512), want);
  }
}

}  // namespace
}  // namespace tarvek
