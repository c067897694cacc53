/*
 * Checks how the simulated unit takes in an off-line job. A header packet carries two 512-byte
 * copies of the header, masked with the seed in its param, and driver and data-block packets are
 * accepted only after a header. Each test reads the outcome through Job(), the OfflineJob the unit
 * keeps: a new header replaces the job, while a refused one leaves the old job in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_unit.h"
#include "tests/sim/host_packets.h"
#include "tests/support/driver_file_writer.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// About 300 bytes of dummy code in a plain driver file, padded with 0xFF to 2048 bytes.
std::vector<uint8_t> DriverImage2048() {
  tarvek::testing::DriverFileContent content;
  content.code = tarvek::testing::DummyDriverCode(300);
  auto image = tarvek::testing::PlainDriverFile(content);
  image.resize(2048, 0xFF);
  return image;
}

TEST(SimDownload, HeaderIsDescrambledAndRead) {
  HeaderValues values;
  values.settings.prgDataSize = 0x3000;
  values.snFlags = 0x45;
  values.maxProgCount = 500;
  values.snStride = 3;
  values.snAddr = 0x10001FF0;
  values.snFirst = 101;
  values.option[0] = 0xC1;
  values.option[331] = 0x77;
  // The same values must come back for every seed, including 0 and 65534; fields the test does not
  // set hold whatever the block helpers fill in.
  for (const uint16_t seed : {uint16_t{0}, uint16_t{0x1234}, uint16_t{0xC0DB}, uint16_t{65534}}) {
    SimUnit unit;
    EXPECT_EQ(ResultOf(OnlyReply(unit, JobHeaderPacket(seed, JobHeaderBlock(values)))), 0);
    ASSERT_TRUE(unit.Job().HasHeader()) << seed;
    const JobHeaderFields& h = unit.Job().Header();
    EXPECT_EQ(h.settings.prgDataSize, 0x3000u);
    EXPECT_EQ(h.settings.chipSeriesCode, kSeries);
    EXPECT_EQ(h.settings.jobRandom, 0x4321);
    // The one flags byte 0x45 turns on all three of these.
    EXPECT_TRUE(h.SerialNumberOn());
    EXPECT_TRUE(h.SerialNumberBigEndian());
    EXPECT_TRUE(h.CountLimitOn());
    EXPECT_EQ(h.maxProgCount, 500u);
    EXPECT_EQ(h.snStride, 3);
    EXPECT_EQ(h.snAddr, 0x10001FF0u);
    EXPECT_EQ(h.snFirst, 101u);
    EXPECT_EQ(h.flashSum16, 0x1234);
    EXPECT_EQ(h.fileAcc32, 0x00ABCDEFu);
    EXPECT_EQ(h.optionData[0], 0xC1);
    EXPECT_EQ(h.optionData[331], 0x77);
    EXPECT_EQ(h.chipName, "XMC1302-Q040X006");  // the field holds 16 characters
    EXPECT_EQ(h.objFileName, "app.hex");
  }
}

TEST(SimDownload, DamagedHeadersAreRefusedAndKeepTheOldJob) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> packet;
    JobHeaderError error;
  };
  const auto block = JobHeaderBlock({});
  // Flips one bit of byte `at` in the header block before it is packed.
  const auto withBlock = [](std::array<uint8_t, 512> b, size_t at) {
    b[at] ^= 0x40;
    return b;
  };
  const Case cases[] = {
      {"wrong seed",
       [&] {
         // Bytes 8 to 1031 are the two 512-byte copies after the 8-byte packet head; rewrapping
         // them with param 0x1112 makes the unit unmask them with the wrong seed.
         auto p = JobHeaderPacket(0x1111, block);  // masked for another seed than the param
         return Packet(0x53, 0x1112, std::span(p).subspan(8, 1024));
       },
       JobHeaderError::kBadMagic},
      {"copies differ",
       [&] {
         auto p = JobHeaderPacket(7, block);
         // Changes byte 100 of the second copy, so the two copies no longer agree.
         p[8 + 512 + 100] ^= 0x01;
         return Packet(0x53, 7, std::span(p).subspan(8, 1024));
       },
       JobHeaderError::kCopiesDiffer},
      {"magic", [&] { return JobHeaderPacket(7, withBlock(block, 2)); }, JobHeaderError::kBadMagic},
      {"check word", [&] { return JobHeaderPacket(7, withBlock(block, 200)); },
       JobHeaderError::kBadCheckWord},
      {"sum", [&] { return JobHeaderPacket(7, withBlock(block, 510)); }, JobHeaderError::kBadSum},
      {"one copy", [&] { return Packet(0x53, 7, std::vector<uint8_t>(512, 0)); },
       JobHeaderError::kWrongLength},
  };
  for (const Case& c : cases) {
    SimUnit unit;
    HeaderValues old;
    // A good header with snFirst 42 is loaded first so that each case can show the refused packet
    // left it untouched.
    old.snFirst = 42;
    OnlyReply(unit, JobHeaderPacket(1, JobHeaderBlock(old)));
    EXPECT_EQ(ResultOf(OnlyReply(unit, c.packet())), 0x20) << c.name;
    EXPECT_EQ(unit.Job().LastHeaderError(), c.error) << c.name;
    ASSERT_TRUE(unit.Job().HasHeader()) << c.name;
    EXPECT_EQ(unit.Job().Header().snFirst, 42u) << c.name;
  }
}

TEST(SimDownload, DriverAndBlocksAreKept) {
  SimUnit unit;
  OnlyReply(unit, JobHeaderPacket(9, JobHeaderBlock({})));
  const auto driver = DriverImage2048();
  // Param 404 is taken as the driver size, apart from the 2048-byte image.
  EXPECT_EQ(ResultOf(OnlyReply(unit, DriverPacket(driver, 404))), 0);
  const auto block0 = Pattern(4096, 1);
  const auto block4 = Pattern(4096, 2);
  const auto eep = Pattern(4096, 3);
  EXPECT_EQ(ResultOf(OnlyReply(unit, DataBlockPacket(0x55, 0, block0))), 0);
  EXPECT_EQ(ResultOf(OnlyReply(unit, DataBlockPacket(0x55, 4, block4))), 0);
  EXPECT_EQ(ResultOf(OnlyReply(unit, DataBlockPacket(0x5A, 0, eep))), 0);

  const OfflineJob& job = unit.Job();
  EXPECT_TRUE(job.HasDriver());
  EXPECT_EQ(job.DriverSize(), 404);
  EXPECT_TRUE(std::equal(driver.begin(), driver.end(), job.Driver().begin(), job.Driver().end()));
  // Flash data grows to the end of the highest block: param 4 starts at byte 4096, so the data
  // ends at 8192, and EEP data is kept separately.
  ASSERT_EQ(job.FlashData().size(), 8192u);
  EXPECT_TRUE(std::equal(block0.begin(), block0.end(), job.FlashData().begin()));
  EXPECT_TRUE(std::equal(block4.begin(), block4.end(), job.FlashData().begin() + 4096));
  EXPECT_TRUE(std::equal(eep.begin(), eep.end(), job.EepData().begin(), job.EepData().end()));

  // A new header starts a new job.
  OnlyReply(unit, JobHeaderPacket(10, JobHeaderBlock({})));
  EXPECT_FALSE(unit.Job().HasDriver());
  EXPECT_TRUE(unit.Job().FlashData().empty());
}

TEST(SimDownload, DownloadCommandsNeedTheirPreconditions) {
  struct Case {
    const char* name;
    bool withHeader;
    std::vector<uint8_t> packet;
    int result;
  };
  auto scrambledDriver = DriverImage2048();
  // Altering the first byte spoils the driver's magic.
  scrambledDriver[0] ^= 0x6B;
  // Packets sent before any header give 0x45; with a header, short packets give 0x20, and blocks
  // at param 4096 (4 MB) or EEP param 64 (64 KB) give 0x2C.
  const Case cases[] = {
      {"driver before header", false, DriverPacket(DriverImage2048(), 404), 0x45},
      {"block before header", false, DataBlockPacket(0x55, 0, Pattern(4096, 1)), 0x45},
      {"driver without magic", true, DriverPacket(scrambledDriver, 404), 0x15},
      {"driver too short", true, Packet(0x5F, 404, std::vector<uint8_t>(1024, 0)), 0x20},
      {"block too short", true, Packet(0x55, 0, std::vector<uint8_t>(1024, 0)), 0x20},
      {"block past 4 MB", true, DataBlockPacket(0x55, 4096, Pattern(4096, 1)), 0x2C},
      {"EEP block past 64 KB", true, DataBlockPacket(0x5A, 64, Pattern(4096, 1)), 0x2C},
      {"start off-line without a job", false, StartOfflinePacket(), 0x45},
  };
  for (const Case& c : cases) {
    SimUnit unit;
    // Only cases marked withHeader get a header first, and its reply is not checked.
    if (c.withHeader) OnlyReply(unit, JobHeaderPacket(9, JobHeaderBlock({})));
    EXPECT_EQ(ResultOf(OnlyReply(unit, c.packet)), c.result) << c.name;
  }
}

}  // namespace
}  // namespace tarvek::sim
