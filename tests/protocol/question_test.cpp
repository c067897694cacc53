// A question of one unit's handler (the verify mismatch box) stays open while the others go on:
// a window's modal box runs its own event loop, so replies and timer ticks keep arriving.
#include <algorithm>

#include "tests/protocol/protocol_fixture.h"

namespace tarvek::testing {
namespace {

class QuestionTest : public StationTest {};

TEST_P(QuestionTest, TheAskingUnitIsHeldWhileTheOthersFinishAndTheClockRuns) {
  station.LoadFlashPattern(0x4000);
  const int asking = 0;
  for (int u = 0; u < Units(); ++u) PreloadImage(u);
  station.Unit(asking).Chip().PreloadMain(0x20, std::vector<uint8_t>{0x00});

  bool othersEndedWhileAsked = false;
  bool askingHeld = false;
  bool watched = false;
  op.whileAsked = [&] {
    if (watched) return;  // one box is enough to watch
    watched = true;
    // 15 s of ticks: half again the time-out budget a reply leaves the unit.
    for (int tick = 0; tick < 1500; ++tick) station.Tick();
    othersEndedWhileAsked = true;
    for (int u = 0; u < Units(); ++u) {
      if (u != asking && station.units.UnitBusy[u]) othersEndedWhileAsked = false;
    }
    askingHeld = station.units.UnitBusy[asking] && station.units.UnitAsking[asking];
  };
  RunOnAllUnits(0, [this](int u) { StartVerifyFlash(Ctx(), u); });

  EXPECT_TRUE(othersEndedWhileAsked);
  EXPECT_TRUE(askingHeld);
  ASSERT_EQ(op.verifyMismatches.size(), 1u);
  // Answered Abort: the compare stops with the verify error, not with a time-out.
  EXPECT_EQ(op.unitLog[asking], (Lines{"开始Main Flash数据校验......", "数据编程校验错误!"}));
  EXPECT_FALSE(station.units.UnitAsking[asking]);
  ExpectEnded(asking, GaugeColour::Red);
  for (int u = 0; u < Units(); ++u) {
    if (u == asking) continue;
    EXPECT_EQ(op.unitLog[u], (Lines{"开始Main Flash数据校验......", "Flash数据校验成功！"}));
    ExpectEnded(u, GaugeColour::Blue);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, QuestionTest, ::testing::Values(1, 3, 10), UnitCountName);

}  // namespace
}  // namespace tarvek::testing
