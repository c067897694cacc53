/*
 * Drives a SimUnit through whole off-line jobs. A test downloads a job header, a driver image and
 * flash or data-flash blocks, starts off-line mode, then inserts chips or presses the start key
 * and checks the status reports the unit sends. Reports decodes each sent frame into step, result,
 * progress counts and a checksum flag, and Steps reduces them to the step-code sequence that most
 * expectations compare. Every test builds its own unit, and calling Reports between chips
 * separates one chip's reports from the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_unit.h"
#include "sim/unit_codes.h"
#include "tests/sim/host_packets.h"
#include "tests/support/driver_file_writer.h"

namespace tarvek::sim {
namespace {

using namespace testing;

// One decoded status report; balanced tells whether the frame's first eight bytes sum to zero
// modulo 256.
struct Report {
  uint8_t step;
  uint8_t result;
  uint16_t done;
  uint16_t total;
  bool balanced;
};

// Decodes every frame the unit has sent since the last take. Each frame must be ten bytes starting
// with 0xFD, with step and result at bytes 1 and 2, and the done and total counts as little-endian
// 16-bit values at bytes 3 and 5.
std::vector<Report> Reports(SimUnit& unit) {
  std::vector<Report> reports;
  for (const auto& f : DecodeStream(unit.TakeOutput())) {
    EXPECT_EQ(f.size(), 10u);
    EXPECT_EQ(f[0], 0xFD);
    uint8_t sum = 0;
    // The running sum wraps at 8 bits, so a frame whose bytes 0 to 7 add up to 256 counts as
    // balanced.
    for (size_t i = 0; i < 8; ++i) sum = static_cast<uint8_t>(sum + f[i]);
    reports.push_back(Report{f[1], f[2], static_cast<uint16_t>(f[3] | (f[4] << 8)),
                             static_cast<uint16_t>(f[5] | (f[6] << 8)), sum == 0});
  }
  return reports;
}

std::vector<uint8_t> Steps(const std::vector<Report>& reports) {
  std::vector<uint8_t> steps;
  for (const Report& r : reports) steps.push_back(r.step);
  return steps;
}

// Sends a whole download (header, driver, data blocks) and the off-line start; returns what the
// unit answered the start with.
std::vector<std::vector<uint8_t>> DownloadAndStart(SimUnit& unit, const HeaderValues& values,
                                                   const std::vector<uint8_t>& flash,
                                                   const std::vector<uint8_t>& eep = {}) {
  // Every download packet must be accepted with result 0 before the start is sent.
  EXPECT_EQ(ResultOf(OnlyReply(unit, JobHeaderPacket(0x2468, JobHeaderBlock(values)))), 0);
  tarvek::testing::DriverFileContent driver;
  driver.code = tarvek::testing::DummyDriverCode(200);
  auto image = tarvek::testing::PlainDriverFile(driver);
  // The driver image is padded to 2048 bytes with erased 0xFF.
  image.resize(2048, 0xFF);
  EXPECT_EQ(ResultOf(OnlyReply(unit, DriverPacket(image, 304))), 0);
  // Data goes in 4096-byte blocks numbered in kilobytes, with the tail padded with 0xFF; for
  // example, 0x2800 bytes become blocks 0, 4 and 8, the last half data and half padding.
  for (size_t at = 0; at < flash.size(); at += 4096) {
    std::vector<uint8_t> block(4096, 0xFF);
    std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(at),
                std::min<size_t>(4096, flash.size() - at), block.begin());
    EXPECT_EQ(
        ResultOf(OnlyReply(unit, DataBlockPacket(0x55, static_cast<uint16_t>(at / 1024), block))),
        0);
  }
  // Data-flash blocks use the same layout but are sent with 0x5A instead of 0x55.
  for (size_t at = 0; at < eep.size(); at += 4096) {
    std::vector<uint8_t> block(4096, 0xFF);
    std::copy_n(eep.begin() + static_cast<std::ptrdiff_t>(at),
                std::min<size_t>(4096, eep.size() - at), block.begin());
    EXPECT_EQ(
        ResultOf(OnlyReply(unit, DataBlockPacket(0x5A, static_cast<uint16_t>(at / 1024), block))),
        0);
  }
  return Exchange(unit, StartOfflinePacket());
}

// DownloadAndStart for a unit that acknowledges the start with one reply.
std::vector<uint8_t> Download(SimUnit& unit, const HeaderValues& values,
                              const std::vector<uint8_t>& flash,
                              const std::vector<uint8_t>& eep = {}) {
  auto replies = DownloadAndStart(unit, values, flash, eep);
  EXPECT_EQ(replies.size(), 1u);
  // Returns an empty reply instead of indexing when the count check has already failed.
  return replies.empty() ? std::vector<uint8_t>{} : replies.front();
}

HeaderValues Job(uint32_t prgDataSize) {
  HeaderValues values;
  values.settings.prgDataSize = prgDataSize;
  return values;
}

TEST(SimOffline, StartIsAcknowledgedAsConfiguredAndNothingRunsWithoutAChip) {
  struct Case {
    OfflineAck ack;
    std::optional<uint8_t> code;  // of the acknowledgement; none when there is none
  };
  // kEcho answers with code 0x8A, kFa with 0xFA, and kNone sends nothing, yet each one enters
  // off-line mode.
  for (const Case& c : {Case{OfflineAck::kEcho, 0x8A}, Case{OfflineAck::kFa, 0xFA},
                        Case{OfflineAck::kNone, std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(c.ack));
    SimUnit unit(UnitConfig{.offlineAck = c.ack});
    unit.RemoveChip();
    const auto replies = DownloadAndStart(unit, Job(0x2000), Pattern(0x2000, 1));
    ASSERT_EQ(replies.size(), c.code ? 1u : 0u);
    if (c.code) {
      EXPECT_EQ(replies[0][0], *c.code);
      EXPECT_EQ(ResultOf(replies[0]), 0);
      EXPECT_TRUE(CheckWordOk(replies[0]));
    }
    EXPECT_TRUE(unit.OfflineMode());
    EXPECT_TRUE(unit.TakeOutput().empty());
    // With no chip in the socket, the start key produces no reports.
    unit.PressStartKey();  // an empty socket
    EXPECT_TRUE(unit.TakeOutput().empty());
  }
}

TEST(SimOffline, AStartWithoutAJobIsRefusedUnderTheAcknowledgementsCode) {
  for (const auto& [ack, code] :
       {std::pair{OfflineAck::kEcho, 0x8A}, std::pair{OfflineAck::kFa, 0xFA}}) {
    SimUnit unit(UnitConfig{.offlineAck = ack});
    const auto reply = OnlyReply(unit, StartOfflinePacket());
    // The refusal reuses the acknowledgement's code, carries a command error and leaves off-line
    // mode off.
    EXPECT_EQ(reply[0], code);
    EXPECT_EQ(ResultOf(reply), result::kCommandError);
    EXPECT_FALSE(unit.OfflineMode());
  }
}

TEST(SimOffline, AnInsertedChipIsProgrammedAndReported) {
  SimUnit unit;
  const auto data = Pattern(0x2800, 2);  // 10 KB: three 4 KB pieces
  Download(unit, Job(0x2800), data);
  unit.InsertChip(SimChip());

  const auto reports = Reports(unit);
  // Three 4 KB pieces give four programming reports: one at the start and one after each piece.
  EXPECT_EQ(Steps(reports), (std::vector<uint8_t>{0x10, 0x20, 0x40, 0x40, 0x40, 0x40, 0x70, 0xF0}));
  // done and total are in kilobytes of the 10 KB job, so the counts go 0, 4, 8, then 10.
  const std::vector<std::pair<uint16_t, uint16_t>> progress{{0, 10}, {4, 10}, {8, 10}, {10, 10}};
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(reports[2 + i].done, progress[i].first) << i;
    EXPECT_EQ(reports[2 + i].total, progress[i].second) << i;
  }
  EXPECT_EQ(reports.back().result, 6);
  for (const Report& r : reports) EXPECT_TRUE(r.balanced);
  const auto flash = unit.Chip().MainFlash();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
  // The byte just past the job stays erased.
  EXPECT_EQ(flash[0x2800], 0xFF);
  EXPECT_EQ(unit.Offline()->GoodCount(), 1u);
}

TEST(SimOffline, UsedOrProtectedChipsAreErasedFirst) {
  struct Case {
    const char* name;
    bool dirty, readProtected, erased;
  };
  for (const auto [name, dirty, readProtected, erased] :
       {Case{"blank", false, false, false}, Case{"data", true, false, true},
        Case{"protected", false, true, true}}) {
    SimUnit unit;
    Download(unit, Job(0x1000), Pattern(0x1000, 3));
    SimChip chip;
    if (dirty) chip.PreloadMain(0x100, std::vector<uint8_t>(16, 0x00));
    chip.SetReadProtected(readProtected);
    unit.InsertChip(std::move(chip));
    const auto steps = Steps(Reports(unit));
    // The erase step 0x30 appears exactly once for a chip that holds data or is read-protected,
    // and never for a blank one.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 0x30), erased ? 1 : 0) << name;
    EXPECT_EQ(steps.back(), 0xF0) << name;
    EXPECT_TRUE(std::equal(unit.Chip().MainFlash().begin(),
                           unit.Chip().MainFlash().begin() + 0x1000, Pattern(0x1000, 3).begin()))
        << name;
  }
}

TEST(SimOffline, SerialNumbersAdvanceByTheUnitsStride) {
  struct Case {
    uint8_t flags;
    std::vector<uint8_t> first, second;
  };
  // Flags 0x01 write 0x0D0C0B0A least significant byte first and 0x05 most significant byte first;
  // the second chip gets the first number plus 3.
  for (const auto& [flags, first, second] :
       {Case{0x01, {0x0A, 0x0B, 0x0C, 0x0D}, {0x0D, 0x0B, 0x0C, 0x0D}},
        Case{0x05, {0x0D, 0x0C, 0x0B, 0x0A}, {0x0D, 0x0C, 0x0B, 0x0D}}}) {
    SimUnit unit;
    HeaderValues values = Job(0x1000);
    values.snFlags = flags;
    // Main flash starts at 0x10001000, so the number lands at offset 0x1100 of main flash.
    values.snAddr = 0x10002100;  // past the programming size: still written
    values.snFirst = 0x0D0C0B0A;
    values.snStride = 3;
    Download(unit, values, Pattern(0x1000, 4));
    const auto numberOnChip = [&unit] {
      const auto flash = unit.Chip().MainFlash();
      return std::vector<uint8_t>(flash.begin() + 0x1100, flash.begin() + 0x1104);
    };
    unit.InsertChip(SimChip());
    EXPECT_EQ(numberOnChip(), first);
    // Nothing is written in front of the four-byte number.
    EXPECT_EQ(unit.Chip().MainFlash()[0x10FF], 0xFF);
    unit.InsertChip(SimChip());
    EXPECT_EQ(numberOnChip(), second);
    // Two chips advance the next number by twice the stride.
    EXPECT_EQ(unit.Offline()->NextSerialNumber(), 0x0D0C0B0Au + 6);
    // Each completion report in the run carries result 6.
    for (const Report& r : Reports(unit)) EXPECT_TRUE(r.step != 0xF0 || r.result == 6);
  }
}

TEST(SimOffline, DataFlashAndBmiStepsWhenTheJobAsksForThem) {
  UnitConfig config;
  config.chip.eepStart = 0x10E00000;
  config.chip.eepSize = 4096;
  SimUnit unit(config);
  HeaderValues values = Job(0x1000);
  values.settings.eepSize = 4096;
  values.settings.cfgByte3 = 0x17 | 0x28 | 0x40;
  values.option[0] = 0xC1;
  values.option[1] = 0xF9;
  const auto eep = Pattern(4096, 8);
  Download(unit, values, Pattern(0x1000, 7), eep);
  unit.InsertChip(SimChip(config.chip));
  const auto reports = Reports(unit);
  // Compared with a plain job, two 0x50 reports appear between programming and verify, and 0x80
  // and 0xA0 follow verify.
  EXPECT_EQ(Steps(reports),
            (std::vector<uint8_t>{0x10, 0x20, 0x40, 0x40, 0x50, 0x50, 0x70, 0x80, 0xA0, 0xF0}));
  EXPECT_EQ(reports.back().result, 6);
  EXPECT_TRUE(std::equal(eep.begin(), eep.end(), unit.Chip().DataFlash().begin()));
  // The first two option bytes set the BMI, low byte first.
  EXPECT_EQ(unit.Chip().Bmi(), 0xF9C1);
}

TEST(SimOffline, WithoutAutoDetectTheStartKeyRunsTheJob) {
  SimUnit unit;
  HeaderValues values = Job(0x1000);
  values.settings.autoDetect = 0;
  Download(unit, values, Pattern(0x1000, 5));
  unit.InsertChip(SimChip());
  // With automatic detection off, inserting a chip starts nothing by itself.
  EXPECT_TRUE(unit.TakeOutput().empty());
  unit.PressStartKey();
  EXPECT_EQ(Steps(Reports(unit)).back(), 0xF0);
}

TEST(SimOffline, TheCountLimitRefusesFurtherChips) {
  SimUnit unit;
  HeaderValues values = Job(0x1000);
  values.snFlags = 0x40;
  values.maxProgCount = 2;
  Download(unit, values, Pattern(0x1000, 5));
  unit.InsertChip(SimChip());
  unit.InsertChip(SimChip());
  // Drains the first two chips' reports, so the next call sees only the third chip's.
  Reports(unit);
  unit.InsertChip(SimChip());
  const auto reports = Reports(unit);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].step, 0xF0);
  // The third chip gets only a completion report with 0xFB, is left blank and counts as a failure.
  EXPECT_EQ(reports[0].result, 0xFB);
  EXPECT_TRUE(unit.Chip().IsBlank());
  EXPECT_EQ(unit.Offline()->FailCount(), 1u);
}

TEST(SimOffline, AJobLargerThanTheChipFails) {
  SimUnit unit(UnitConfig{.chip = ChipGeometry::WithFlashKb(8)});
  Download(unit, Job(0x4000), Pattern(0x4000, 5));
  unit.InsertChip();
  const auto reports = Reports(unit);
  EXPECT_EQ(reports.back().step, 0xF0);
  // 16 KB does not fit an 8 KB chip, so the job ends with 0x2C.
  EXPECT_EQ(reports.back().result, 0x2C);
}

TEST(SimOffline, InjectedStepFaults) {
  // Each injected fault names a step code and a chip. The expectations show that chip 2 hits only
  // the second chip, chip 0 hits the first as well, and badBalance spoils one report's checksum
  // without failing the job.
  struct Case {
    const char* name;
    OfflineFault fault;
    std::vector<uint8_t> steps;  // of the second chip
    uint8_t result;
    size_t unbalanced;
  };
  const Case cases[] = {
      {"error at blank check",
       {.step = 0x20, .chip = 2, .errorCode = 0x0B},
       {0x10, 0x20, 0xF0},
       0x0B,
       0},
      {"error at programming",
       {.step = 0x40, .chip = 0, .errorCode = 0x2C},
       {0x10, 0x20, 0x40, 0xF0},
       0x2C,
       0},
      {"error at verify",
       {.step = 0x70, .chip = 2, .errorCode = 0x31},
       {0x10, 0x20, 0x40, 0x40, 0x70, 0xF0},
       0x31,
       0},
      {"error on completion",
       {.step = 0xF0, .chip = 2, .errorCode = 0x40},
       {0x10, 0x20, 0x40, 0x40, 0x70, 0xF0},
       0x40,
       0},
      {"bad balance",
       {.step = 0x20, .chip = 2, .badBalance = true},
       {0x10, 0x20, 0x40, 0x40, 0x70, 0xF0},
       6,
       1},
  };
  for (const Case& c : cases) {
    SimUnit unit;
    unit.Faults().AddOffline(c.fault);
    Download(unit, Job(0x1000), Pattern(0x1000, 6));
    unit.InsertChip(SimChip());
    const auto firstChip = Reports(unit);
    // The first chip must succeed with 6 unless the fault applies to it too.
    EXPECT_EQ(firstChip.back().result, c.fault.chip == 0 ? c.result : 6) << c.name;
    unit.InsertChip(SimChip());
    const auto reports = Reports(unit);
    EXPECT_EQ(Steps(reports), c.steps) << c.name;
    EXPECT_EQ(reports.back().result, c.result) << c.name;
    EXPECT_EQ(
        std::count_if(reports.begin(), reports.end(), [](const Report& r) { return !r.balanced; }),
        static_cast<std::ptrdiff_t>(c.unbalanced))
        << c.name;
  }
}

TEST(SimOffline, ANewDownloadEndsOfflineMode) {
  SimUnit unit;
  Download(unit, Job(0x1000), Pattern(0x1000, 6));
  OnlyReply(unit, JobHeaderPacket(3, JobHeaderBlock(Job(0x1000))));
  // A new job header leaves off-line mode, so a chip inserted afterwards produces no output.
  EXPECT_FALSE(unit.OfflineMode());
  unit.InsertChip(SimChip());
  EXPECT_TRUE(unit.TakeOutput().empty());
}

TEST(SimOffline, OnlineCommandsStillWorkInOfflineMode) {
  SimUnit unit;
  Download(unit, Job(0x1000), Pattern(0x1000, 6));
  // The probe still gets exactly one reply frame while the unit is off-line.
  unit.Feed(kProbe);
  EXPECT_EQ(DecodeStream(unit.TakeOutput()).size(), 1u);
  EXPECT_EQ(ResultOf(OnlyReply(unit, OperationPacket(0x05))), 0);
}

}  // namespace
}  // namespace tarvek::sim
