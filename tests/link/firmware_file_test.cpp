// The programmer firmware file and the firmware commands built from it.

#include "link/firmware_file.h"

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "link/firmware_upgrade.h"
#include "tests/link/operation_fixture.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

FirmwareFileContent Content(size_t payloadSize = 5 * 2048, uint16_t fwEnd = 0x2000) {
  FirmwareFileContent c;
  c.version = "V1.1";
  c.fwEnd = fwEnd;
  c.payload = DummyFirmwarePayload(payloadSize);
  return c;
}

bool ImageStartsWith(const tarvek::FirmwareFile& fw, const std::vector<uint8_t>& bytes) {
  return std::equal(bytes.begin(), bytes.end(), fw.FwImage.begin());
}

TEST(LoadFirmware, AValidFileIsUnscrambledWithItsVersionAndEnd) {
  // 10 KB of payload reaches key positions past the 3290-byte table, which count as 0.
  for (const size_t size : {size_t{0}, size_t{100}, size_t{3292}, size_t{10240}, size_t{50000}}) {
    SCOPED_TRACE(size);
    tarvek::FirmwareFile fw;
    const auto content = Content(size);
    LoadFirmwareBytes(fw, FirmwareFile(content));
    EXPECT_TRUE(fw.FirmwareFilePresent);
    EXPECT_EQ(fw.FwEnd, 0x2000);
    EXPECT_EQ(std::string(fw.FwVersion.begin(), fw.FwVersion.begin() + 4), "V1.1");
    EXPECT_EQ(fw.FwVersion[4], 0);
    EXPECT_TRUE(ImageStartsWith(fw, content.payload));
  }
}

// A file put together byte by byte, its decoded bytes worked out by hand from the key walk: group g
// of four payload bytes is XORed with key bytes 4g, 4g + 1, 4g, 4g + 1; past the 3290-byte table
// the key is 0, and group 1024 starts over at key bytes 0 and 1. The bytes not listed are 0.
TEST(LoadFirmware, AFileWorkedOutByHand) {
  std::vector<uint8_t> file(8307, 0x00);
  const auto put = [&file](size_t at, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0, {0x73, 0x4C, 0x47, 0x6F, 0x44, 0x7E, 0x5B});  // "ZenFmWr" XOR 0x29
  put(7, {0x56, 0x32, 0x2E, 0x30});                    // "V2.0", four NUL behind it
  put(15, {0x34, 0x12});                               // M = 0x1234
  put(17, {0x34, 0x32});                               // FwEnd 0x2000 XOR M
  put(23, {0x24, 0x02});                               // N = 0x1010 (4112) XOR M
  put(25, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F,
           0x90});                             // key bytes 0..15
  put(3313, {0x5A, 0xA5});                     // key bytes 3288, 3289, the last of the table
  put(3315, {0x01, 0x02, 0x03, 0x04});         // group 0
  put(3315 + 12, {0xFF, 0xFF, 0xFF, 0xFF});    // group 3
  put(3315 + 3292, {0x11, 0x22, 0x33, 0x44});  // group 823, past the table
  put(3315 + 4108, {0x0F, 0x0F, 0x0F, 0x0F});  // group 1027, the last
  put(8303, {0x2D, 0x12, 0x00, 0x00});         // the sum of bytes 0..8302: 0x122D

  tarvek::FirmwareFile fw;
  LoadFirmwareBytes(fw, file);
  ASSERT_TRUE(fw.FirmwareFilePresent);
  EXPECT_EQ(fw.FwEnd, 0x2000);
  EXPECT_EQ(fw.FwVersion, (std::array<uint8_t, 8>{'V', '2', '.', '0', 0, 0, 0, 0}));
  struct Group {
    size_t at;
    std::vector<uint8_t> decoded;
  };
  const Group groups[] = {
      {0, {0xA0, 0xB0, 0xA2, 0xB6}},     // 01^A1 02^B2 03^A1 04^B2
      {4, {0xE5, 0xF6, 0xE5, 0xF6}},     // zero payload under key bytes 4 and 5
      {12, {0x92, 0x81, 0x92, 0x81}},    // FF^6D FF^7E
      {3288, {0x5A, 0xA5, 0x5A, 0xA5}},  // group 822: key bytes 3288 and 3289
      {3292, {0x11, 0x22, 0x33, 0x44}},  // no key past the table
      {4092, {0x00, 0x00, 0x00, 0x00}},  // group 1023: key positions 4092, 4093
      {4096, {0xA1, 0xB2, 0xA1, 0xB2}},  // group 1024: key bytes 0 and 1 again
      {4108, {0x62, 0x71, 0x62, 0x71}},  // 0F^6D 0F^7E
  };
  for (const Group& g : groups) {
    EXPECT_EQ(std::vector<uint8_t>(fw.FwImage.begin() + static_cast<std::ptrdiff_t>(g.at),
                                   fw.FwImage.begin() + static_cast<std::ptrdiff_t>(g.at + 4)),
              g.decoded)
        << "at " << g.at;
  }

  file[3315] ^= 0x01;  // the sum no longer matches
  LoadFirmwareBytes(fw, file);
  EXPECT_FALSE(fw.FirmwareFilePresent);
}

TEST(LoadFirmware, AVersionNotStartingWithVCountsAsNone) {
  tarvek::FirmwareFile fw;
  auto content = Content();
  content.version = "X1.1";
  LoadFirmwareBytes(fw, FirmwareFile(content));
  EXPECT_TRUE(fw.FirmwareFilePresent);
  EXPECT_EQ(fw.FwVersion, (std::array<uint8_t, kFwVersionSize>{}));
}

TEST(LoadFirmware, AnyFlippedByteBeforeTheSumMakesTheFileInvalid) {
  const auto good = FirmwareFile(Content(4000));
  const size_t sumAt = good.size() - 4;
  for (const size_t at : {size_t{0}, size_t{6}, size_t{8}, size_t{16}, size_t{24}, size_t{500},
                          size_t{3314}, size_t{3315}, size_t{7000}, sumAt - 1, sumAt, sumAt + 3}) {
    SCOPED_TRACE(at);
    auto file = good;
    file[at] ^= 0x01;
    tarvek::FirmwareFile fw;
    LoadFirmwareBytes(fw, file);
    EXPECT_FALSE(fw.FirmwareFilePresent);
    EXPECT_EQ(fw.FwVersion, (std::array<uint8_t, kFwVersionSize>{}));
  }
}

TEST(LoadFirmware, ShortLongAndOutOfRangeFilesAreRefused) {
  tarvek::FirmwareFile fw;
  LoadFirmwareBytes(fw, FirmwareFile(Content()));
  ASSERT_TRUE(fw.FirmwareFilePresent);

  auto truncated = FirmwareFile(Content());
  truncated.pop_back();
  LoadFirmwareBytes(fw, truncated);
  EXPECT_FALSE(fw.FirmwareFilePresent);

  // Longer than the 64 KB image: refused before a byte is copied.
  std::fill(fw.FwImage.begin(), fw.FwImage.end(), 0x3C);
  auto tooLong = FirmwareFile(Content());
  tooLong.resize(kFwImageSize + 1, 0);
  LoadFirmwareBytes(fw, tooLong);
  EXPECT_FALSE(fw.FirmwareFilePresent);
  EXPECT_TRUE(
      std::all_of(fw.FwImage.begin(), fw.FwImage.end(), [](uint8_t b) { return b == 0x3C; }));

  // FwEnd decides how many 2 KB blocks are sent; all of them must lie inside FwImage.
  for (const auto& [fwEnd, present] :
       {std::pair{0x0C00, false}, std::pair{0x0C01, true}, std::pair{0x1000, true},
        std::pair{0x8FFF, true}, std::pair{0x9000, false}, std::pair{0xFFFF, false}}) {
    LoadFirmwareBytes(fw, FirmwareFile(Content(64, static_cast<uint16_t>(fwEnd))));
    EXPECT_EQ(fw.FirmwareFilePresent, present) << fwEnd;
  }
  EXPECT_EQ(FirmwareBlockCount(0x2000), 5);
  EXPECT_EQ(FirmwareBlockCount(0x8FFF), 32);
}

TEST(LoadFirmware, FromAFile) {
  TempDir dir;
  const auto bytes = FirmwareFile(Content());
  WriteBytes(dir.File("fw.FWR"), bytes);
  tarvek::FirmwareFile fw;
  LoadFirmwareFile(fw, dir.File("fw.FWR"));
  EXPECT_TRUE(fw.FirmwareFilePresent);

  WriteBytes(dir.File("big.FWR"), std::vector<uint8_t>(kFwImageSize + 16, 0x11));
  LoadFirmwareFile(fw, dir.File("big.FWR"));
  EXPECT_FALSE(fw.FirmwareFilePresent);
}

class FirmwareCommands : public OperationFixture {
 protected:
  void SetUp() override {
    LoadFirmwareBytes(firmware, FirmwareFile(Content()));
    ASSERT_TRUE(firmware.FirmwareFilePresent);
  }
};

TEST_F(FirmwareCommands, ABlockCarriesTheFirmwareMaskedTwice) {
  random.values = {0xC0DB, 0xDB, 0xC0};
  for (uint32_t i = 0; i < 1560; ++i) random.values.push_back((i * 31 + 7) % 255);
  ASSERT_TRUE(SendFirmwareBlock(octx, 3, 6));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 6);
  const auto packet = Unframe(sent[0].frame);
  ASSERT_EQ(packet.size(), 4138u);
  EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 8),
            (std::vector<uint8_t>{0xB7, 12, 0xDB, 0xC0, 0xDB, 0xC0, 0x20, 0x10}));
  EXPECT_EQ(random.ranges[0], 65525u);
  EXPECT_EQ(random.ranges[1], 255u);
  EXPECT_EQ(Chk16(packet, 0, 4135), packet[4136] | (packet[4137] << 8));
  const uint8_t mask[4] = {0xDB, 0xC0, 0xDB, 0};
  for (size_t i = 0; i < 2048; ++i) {
    const uint8_t filler = packet[8 + 2048 + i];
    if (i % 4 == 3) {
      ASSERT_EQ(filler, 0) << i;
    }
    const uint8_t recovered = static_cast<uint8_t>(packet[8 + i] ^ filler ^ mask[i % 4]);
    const uint8_t expected = i % 4 == 3 ? 0 : firmware.FwImage[3 * 2048 + i];
    ASSERT_EQ(recovered, expected) << i;
  }
  for (size_t i = 2048; i < 4128; i += 4) ASSERT_EQ(packet[8 + i + 3], 0) << i;
}

TEST_F(FirmwareCommands, FinishIsAFixedPacketAndBlocksStayInsideTheImage) {
  ASSERT_TRUE(SendFirmwareFinish(octx, 0));
  const auto packet = Unframe(sent.at(0).frame);
  ASSERT_EQ(packet.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 10),
            (std::vector<uint8_t>{0xBD, 0x00, 0x52, 0x53, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Chk16(packet, 0, 9), packet[10] | (packet[11] << 8));

  EXPECT_TRUE(SendFirmwareBlock(octx, 31, 0));
  EXPECT_FALSE(SendFirmwareBlock(octx, 32, 0));
  EXPECT_FALSE(SendFirmwareBlock(octx, 0, kMaxUnits));
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(FirmwareCommands, StartSetsTheUnitUpAndSendsBlockZero) {
  StartFirmwareUpgrade(octx, 2);
  EXPECT_TRUE(units.RescanAfterUpgrade);
  EXPECT_EQ(units.UnitUpgrading[2], 1);
  EXPECT_EQ(link->UnitConnected[2], 1);
  EXPECT_EQ(link->UnitState[2], 160);
  EXPECT_EQ(units.UnitBusy[2], 1);
  EXPECT_EQ(units.UnitBlockTotal[2], 5);
  EXPECT_EQ(op.gauges[2], (RecordingOperator::Gauge{2, 5, GaugeColour::Blue}));
  EXPECT_EQ(op.unitLog[2], std::vector<std::string>{"开始升级编程器3的固件......"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Unframe(sent[0].frame)[1], 0);

  firmware.FirmwareFilePresent = false;
  StartFirmwareUpgrade(octx, 4);
  EXPECT_EQ(units.UnitBusy[4], 0);
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace tarvek::testing
