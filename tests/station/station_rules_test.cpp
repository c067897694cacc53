// The job rules that the window used to keep in its widgets, now the station's for every front
// end: the interface level back to 3.3 V with a new chip, the data flash programmed when its view
// holds data, and the BMI programmed when it is not the chip's default. The front end is told, so
// its check boxes show what the station decided.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "serial/queued_notification_sink.h"
#include "station/bmi_setting.h"
#include "station/job_controls.h"
#include "station/station.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

constexpr uint32_t kEepStart = 0x10E00000;

bool Has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

class StationRules : public ::testing::Test {
 protected:
  StationRules() {
    station = std::make_unique<Station>(
        StationSetup{.appDir = dir.path().string(),
                     .devices = {.sysfsRoot = dir.File("no-sysfs"), .devRoot = dir.File("no-dev")},
                     .driverCopyFolder = dir.path().string(),
                     .op = op,
                     .sink = sink,
                     .clock = clock});
  }

  // No catalogue chip has data flash; a project file can describe one.
  void SelectChipWithDataFlash(uint32_t eepSize) {
    ASSERT_TRUE(station->SelectChipByName("XMC1100-T016F0008"));
    ChipDescriptor& chip = station->State().chip;
    chip.EepSize = eepSize;
    chip.EepStartAddr = kEepStart;
    chip.EepEndAddr = kEepStart + eepSize - 1;
  }

  TempDir dir;
  RecordingOperator op;
  QueuedNotificationSink sink;
  FixedClock clock;
  std::unique_ptr<Station> station;
};

TEST_F(StationRules, ANewChipPutsTheInterfaceLevelBackTo33Volts) {
  station->State().controls.voltageItem = 1;
  // The chip edit's prompt is no chip: nothing changes.
  station->ChipChange("请选择目标MCU的型号...");
  EXPECT_EQ(station->State().controls.voltageItem, 1);
  EXPECT_FALSE(Has(op.events, "voltage 0"));

  ASSERT_TRUE(station->SelectChipByName("XMC1404-F064X0064"));
  EXPECT_EQ(station->State().controls.voltageItem, 0);
  EXPECT_TRUE(Has(op.events, "voltage 0"));

  // Again for the same chip chosen anew, as the chip dialog does.
  op.events.clear();
  station->State().controls.voltageItem = 1;
  ASSERT_TRUE(station->SelectChipByName("XMC1404-F064X0064"));
  EXPECT_EQ(station->State().controls.voltageItem, 0);
  EXPECT_TRUE(Has(op.events, "voltage 0"));
}

TEST_F(StationRules, TheDataFlashIsProgrammedWhenItsWholeRowsHoldData) {
  struct Case {
    const char* name;
    uint32_t eepSize;
    uint8_t fill;
    int pokeIndex;  // -1: none
    uint8_t pokeValue;
    bool programmed;
  };
  const Case cases[] = {
      {"all 0xff", 4096, 0xFF, -1, 0, false},
      {"one 0x5a", 4096, 0xFF, 100, 0x5A, true},
      {"0x00 among 0xff", 4096, 0xFF, 7, 0x00, false},
      {"0x5a in the last byte", 4096, 0x00, 4095, 0x5A, true},
      {"0x5a past the data flash", 4096, 0xFF, 4096, 0x5A, false},
      {"a partial row does not count", 40, 0xFF, 35, 0x5A, false},
      {"below one row", 15, 0xFF, 3, 0x5A, false},
      {"no data flash", 0, 0xFF, 0, 0x5A, false},
      {"larger than the image", 0x20000, 0xFF, 0xFFFF, 0x5A, true},
  };
  for (const Case& c : cases) {
    ChipDescriptor chip;
    chip.EepSize = c.eepSize;
    auto images = std::make_unique<MemoryImages>(0);
    std::fill(images->EepImage.begin(), images->EepImage.end(), c.fill);
    if (c.pokeIndex >= 0) images->EepImage[static_cast<size_t>(c.pokeIndex)] = c.pokeValue;
    EXPECT_EQ(DataFlashToProgram(chip, *images), c.programmed) << c.name;
  }
}

TEST_F(StationRules, LoadingDataFlashDecidesWhetherItIsProgrammed) {
  SelectChipWithDataFlash(0x100);
  struct Case {
    const char* name;
    uint8_t byte;
    bool programmed;
  };
  for (const Case& c :
       {Case{"data", 0x5A, true}, Case{"blank", 0xFF, false}, Case{"data again", 0x01, true}}) {
    op.events.clear();
    op.binOffsetAnswers = {kEepStart};
    ASSERT_TRUE(station->LoadEepFile(dir.Write("eep.bin", std::string(0x100, char(c.byte)))))
        << c.name;
    EXPECT_EQ(station->State().controls.programEep, c.programmed) << c.name;
    // The view is filled first, then its box is set.
    const auto filled = std::find(op.events.begin(), op.events.end(), "eep-view");
    const auto ticked = std::find(op.events.begin(), op.events.end(),
                                  c.programmed ? "program-eep on" : "program-eep off");
    ASSERT_NE(filled, op.events.end()) << c.name;
    ASSERT_NE(ticked, op.events.end()) << c.name;
    EXPECT_LT(filled, ticked) << c.name;
  }
}

TEST_F(StationRules, AfterTheBmiDialogTheBmiIsLoggedAndProgrammedUnlessItIsTheDefault) {
  ASSERT_TRUE(station->SelectChipByName("XMC1100-T016F0008"));
  StationState& state = station->State();
  struct Case {
    const char* name;
    int startupItem;
    const char* line;
    bool programmed;
  };
  for (const Case& c : {Case{"UPM", 1, "Current BMI Setting is 0xf8c1.", true},
                        Case{"the default again", 2, "Current BMI Setting is 0xf8c3.", false}}) {
    WriteBmiFields(
        state.chip, *state.images,
        BmiFields{.StartupItem = c.startupItem, .DapType = 0, .DapPins = 0, .TimeOut = 15});
    op.events.clear();
    station->BmiSettingClosed();
    EXPECT_EQ(op.log.back(), c.line) << c.name;
    EXPECT_EQ(state.controls.programBmi, c.programmed) << c.name;
    EXPECT_EQ(op.events,
              std::vector<std::string>{c.programmed ? "program-bmi on" : "program-bmi off"})
        << c.name;
  }
}

}  // namespace
}  // namespace tarvek::testing
