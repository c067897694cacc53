// The device search and the programmer firmware upgrade against simulated units: known units are
// connected and counted, outdated and generic ones upgraded end to end, anything else is not
// found; a firmware block error ends only that unit's upgrade.

#include <gtest/gtest.h>

#include "core/str_printf.h"
#include "link/firmware_upgrade.h"
#include "sim/unit_codes.h"
#include "tests/protocol/protocol_fixture.h"
#include "tests/support/firmware_file_writer.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

constexpr size_t kFirmwareBlocks = 5;  // FwEnd 0x2000

std::vector<uint8_t> TestFirmwareFile(const std::string& version) {
  FirmwareFileContent content;
  content.version = version;
  content.fwEnd = 0x2000;
  content.payload = DummyFirmwarePayload(kFirmwareBlocks * kFwBlockBytes);
  return FirmwareFile(content);
}

// What a unit holds after the upgrade: the firmware with every fourth byte (never sent) zero.
std::vector<uint8_t> ReceivableFirmware() {
  auto firmware = DummyFirmwarePayload(kFirmwareBlocks * kFwBlockBytes);
  for (size_t i = 3; i < firmware.size(); i += 4) firmware[i] = 0;
  return firmware;
}

// Fixture of ten simulated units, each of which answers with V1.1 once its upgrade is done. The
// station's constructor has already run one search, so every test starts with all ten units
// connected under their default identity.
class SearchAndUpgrade : public ::testing::Test {
 protected:
  // Every unit forgets its connection, takes `identity` and is searched again.
  void Research(const std::function<sim::UnitIdentity(int)>& identity) {
    // Zeroed because the search counts up from here; the tests compare the count with the number
    // of units found by this search alone.
    station.units.FoundCount = 0;
    for (int u = 0; u < station.UnitCount(); ++u) {
      // Search skips units that are still marked connected, so clearing the mark is what makes
      // every unit get probed again.
      station.link->UnitConnected[u] = 0;
      station.Unit(u).SetIdentity(identity(u));
      // Cleared so that Commands() shows only the traffic of this search and any upgrade it
      // starts.
      station.Unit(u).ClearReceived();
    }
    // Assigned in place rather than rebuilt, because the station holds a reference to this same
    // operator; the logs then hold only this search's lines.
    op = RecordingOperator{};
    station.Search();
  }
  void LoadFirmware(const std::string& version) {
    const auto file = TestFirmwareFile(version);
    LoadFirmwareBytes(station.firmware, file);
    ASSERT_TRUE(station.firmware.FirmwareFilePresent);
  }
  // The code and parameter of each command the unit received, in the order they arrived.
  std::vector<std::pair<int, int>> Commands(int unit) {
    std::vector<std::pair<int, int>> commands;
    for (const auto& c : station.Unit(unit).Received()) commands.emplace_back(c.code, c.param);
    return commands;
  }

  RecordingOperator op;
  SimulatedStation station{
      10, op, sim::UnitConfig{.identityAfterUpgrade = sim::UnitIdentity::Programmer("V1.1")}};
};

// With no firmware file loaded, nothing is upgraded, and no rescan after an upgrade is requested.
TEST_F(SearchAndUpgrade, EveryProgrammerIsFoundWithoutAFirmwareFile) {
  EXPECT_EQ(station.units.FoundCount, 10);
  for (int u = 0; u < 10; ++u) {
    EXPECT_TRUE(station.link->UnitConnected[u]);
    EXPECT_EQ(op.unitLog[u], Lines{"找到设备：TarvekIFN V1.0!"});
  }
  EXPECT_EQ(op.deviceInfo, "TarvekIFN V1.0");
  EXPECT_FALSE(station.units.RescanAfterUpgrade);
}

struct IdentityCase {
  sim::UnitIdentity identity;
  bool found;     // counted and connected
  bool upgraded;  // the firmware went to the unit
  Lines log;
};

// Unit u takes cases[u]. The log's programmer number is the unit index plus one: unit 0 logs 编程器1,
// unit 4 logs 编程器5, unit 5 logs 编程器6. A V1.1 file upgrades only the programmers older than it, the
// versioned variant, and the generic unit; units reporting V1.1, V1.2 or no version are found but
// left as they are.
TEST_F(SearchAndUpgrade, IdentitiesDecideBetweenFoundUpgradedAndNotFound) {
  LoadFirmware("V1.1");
  const std::vector<IdentityCase> cases = {
      {sim::UnitIdentity::Programmer("V1.0"),
       true,
       true,
       {"找到设备：TarvekIFN V1.0!", "开始升级编程器1的固件......", "编程器固件升级成功！"}},
      {sim::UnitIdentity::Programmer("V1.1"), true, false, {"找到设备：TarvekIFN V1.1!"}},
      {sim::UnitIdentity::Programmer("V1.2"), true, false, {"找到设备：TarvekIFN V1.2!"}},
      {sim::UnitIdentity{"TarvekIFN"}, true, false, {"找到设备：TarvekIFN!"}},
      {sim::UnitIdentity{"TarvekIFN-B V0.9,rev2"},
       true,
       true,
       {"找到设备：TarvekIFN-B V0.9,rev2!", "开始升级编程器5的固件......", "编程器固件升级成功！"}},
      {sim::UnitIdentity::Generic("V0.1"),
       false,
       true,
       {"开始升级编程器6的固件......", "编程器固件升级成功！"}},
      {sim::UnitIdentity{"Tarvek"}, false, false, {"未找到设备！"}},
      {sim::UnitIdentity{"SomethingElse V1.0"}, false, false, {"未找到设备！"}},
  };
  // Units 8 and 9 fall outside the table and get an identity that is not found.
  Research([&cases](int u) {
    return u < static_cast<int>(cases.size()) ? cases[u].identity : sim::UnitIdentity{"x"};
  });
  // The search itself only pumps the replies, so the upgrades it starts need the clock to run
  // until every unit is idle.
  station.RunUntilIdle();

  int found = 0;
  for (int u = 0; u < static_cast<int>(cases.size()); ++u) {
    const auto& c = cases[u];
    SCOPED_TRACE(c.identity.text);
    found += c.found ? 1 : 0;
    EXPECT_EQ(op.unitLog[u], c.log);
    // A unit is connected if it was found or if it was upgraded. The generic unit is connected by
    // its upgrade even though it is never counted as found.
    EXPECT_EQ(station.link->UnitConnected[u] != 0, c.found || c.upgraded);
    EXPECT_EQ(station.Unit(u).Firmware().Finished(), c.upgraded);
    if (c.upgraded) {
      const auto image = station.Unit(u).Firmware().Image();
      EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), ReceivableFirmware());
      EXPECT_EQ(station.units.UnitUpgrading[u], 0);
      ExpectUnitEnded(station, op, u, GaugeColour::Blue);
    }
  }
  EXPECT_EQ(station.units.FoundCount, found);
  EXPECT_TRUE(station.units.RescanAfterUpgrade);

  // The search after the upgrades finds the upgraded programmers up to date.
  Research([](int) { return sim::UnitIdentity::Programmer("V1.1"); });
  EXPECT_EQ(station.units.FoundCount, 10);
  EXPECT_FALSE(station.AnyBusy());
}

// A V2.0 file makes every V1.0 unit outdated. Each unit receives the search probe, then the five
// block commands with their block index 0 to 4 in order, then the finish command.
TEST_F(SearchAndUpgrade, BlocksGoOutInOrderAndEndWithTheFinishCommand) {
  LoadFirmware("V2.0");
  Research([](int) { return sim::UnitIdentity::Programmer("V1.0"); });
  station.RunUntilIdle();
  const std::vector<std::pair<int, int>> expected = {{sim::command::kSearchProbe, 0},
                                                     {0xB7, 0},
                                                     {0xB7, 1},
                                                     {0xB7, 2},
                                                     {0xB7, 3},
                                                     {0xB7, 4},
                                                     {0xBD, 0x5200}};
  for (int u = 0; u < 10; ++u) EXPECT_EQ(Commands(u), expected) << u;
}

TEST_F(SearchAndUpgrade, ABlockErrorEndsThatUnitsUpgradeOnly) {
  LoadFirmware("V2.0");
  // Unit 3 answers its third block with error code 0x20, and unit 7 answers its second block with
  // code 0x00.
  station.Unit(3).Faults().Add(sim::Fault::ErrorCode({.command = 0xB7, .param = 2}, 0x20));
  station.Unit(7).Faults().Add(sim::Fault::ErrorCode({.command = 0xB7, .param = 1}, 0x00));
  Research([](int) { return sim::UnitIdentity::Programmer("V1.0"); });
  station.RunUntilIdle();
  EXPECT_EQ(op.unitLog[3].back(), "数据包错误！");
  // Both units stay marked as upgrading with an unfinished image, while the other eight complete.
  EXPECT_EQ(op.unitLog[7].back(), "操作成功！");  // only 6 moves an upgrade on
  for (const int u : {3, 7}) {
    EXPECT_EQ(station.units.UnitUpgrading[u], 1) << u;
    EXPECT_FALSE(station.Unit(u).Firmware().Finished()) << u;
  }
  ExpectUnitEnded(station, op, 3, GaugeColour::Red);
  for (int u = 0; u < 10; ++u) {
    if (u == 3 || u == 7) continue;
    EXPECT_EQ(op.unitLog[u].back(), "编程器固件升级成功！") << u;
    EXPECT_TRUE(station.Unit(u).Firmware().Finished()) << u;
  }
}

TEST_F(SearchAndUpgrade, AnInvalidFirmwareFileUpgradesNobody) {
  auto file = TestFirmwareFile("V9.0");
  // One flipped bit makes the file fail to load. Without a file, the generic unit 0, which is only
  // connected through an upgrade, stays unconnected, unlogged and uncounted.
  file[100] ^= 1;
  LoadFirmwareBytes(station.firmware, file);
  ASSERT_FALSE(station.firmware.FirmwareFilePresent);
  Research([](int u) {
    return u == 0 ? sim::UnitIdentity::Generic() : sim::UnitIdentity::Programmer("V1.0");
  });
  EXPECT_EQ(station.units.FoundCount, 9);
  EXPECT_FALSE(station.link->UnitConnected[0]);
  EXPECT_TRUE(op.unitLog[0].empty());
  EXPECT_FALSE(station.AnyBusy());
}

// The menu command does not compare versions: a V1.0 file is sent to units that already report
// V1.0.
TEST_F(SearchAndUpgrade, MenuCommandUpgradesTheFoundUnits) {
  TempDir dir;
  const std::string missing = dir.File("ZentroInfin.FWR");
  DoFirmwareUpgrade(station.Context(), station.firmware, missing);
  EXPECT_EQ(op.messages, Lines{StrPrintf("文件\"%s\"没有找到，请确认！", missing.c_str())});
  EXPECT_FALSE(station.AnyBusy());

  const auto file = TestFirmwareFile("V1.0");
  const std::string path = dir.Write("ZentroInfin.FWR", std::string(file.begin(), file.end()));
  // Only the units below FoundCount are upgraded, so units 0 to 3 finish and units 4 to 9 are left
  // as they are.
  station.units.FoundCount = 4;
  DoFirmwareUpgrade(station.Context(), station.firmware, path);
  station.RunUntilIdle();
  for (int u = 0; u < 10; ++u) EXPECT_EQ(station.Unit(u).Firmware().Finished(), u < 4) << u;

  // With no unit found, the command gives its message and starts nothing.
  station.units.FoundCount = 0;
  DoFirmwareUpgrade(station.Context(), station.firmware, path);
  EXPECT_EQ(op.messages.back(), "No Device is Connected!");
}

// Units whose identification ends right after its text are found, and upgraded when outdated.
TEST(BareIdentification, UnitsWithoutAByteBehindTheirTextAreFoundAndUpgraded) {
  RecordingOperator op;
  SimulatedStation station(
      3, op,
      sim::UnitConfig{.identityAfterUpgrade = sim::UnitIdentity::Programmer("V1.1"),
                      .identityNul = false});
  EXPECT_EQ(station.units.FoundCount, 3);
  for (int u = 0; u < 3; ++u) EXPECT_EQ(op.unitLog[u], Lines{"找到设备：TarvekIFN V1.0!"}) << u;

  LoadFirmwareBytes(station.firmware, TestFirmwareFile("V1.1"));
  ASSERT_TRUE(station.firmware.FirmwareFilePresent);
  // The same reset that Research performs, done by hand here because this test uses its own
  // three-unit station.
  station.units.FoundCount = 0;
  for (int u = 0; u < 3; ++u) station.link->UnitConnected[u] = 0;
  station.Unit(2).SetIdentity(sim::UnitIdentity::Generic("V0.1"));
  op = RecordingOperator{};
  station.Search();
  station.RunUntilIdle();
  // Unit 2 now reports a generic identity, so only two units are counted, yet all three are
  // upgraded.
  EXPECT_EQ(station.units.FoundCount, 2);
  for (int u = 0; u < 3; ++u) {
    EXPECT_TRUE(station.Unit(u).Firmware().Finished()) << u;
    EXPECT_EQ(op.unitLog[u].back(), "编程器固件升级成功！") << u;
  }
}

}  // namespace
}  // namespace tarvek::testing
