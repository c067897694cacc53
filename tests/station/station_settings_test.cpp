// The station's settings file: what it reads from every kind of line, that writing it keeps what
// it does not own, and that the station reads it and keeps the window's choice in it.
#include "station/station_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_error.h"
#include "serial/queued_notification_sink.h"
#include "station/station.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// Each case gives the text of a settings file and what parsing must yield: the flag and how many
// problems are reported. With two entries the later one wins, so
// "VerifyByChecksum=1\nVerifyByChecksum=0\n" ends false. A line without '=' is skipped with no
// problem, while "yes" or an empty value is one problem and leaves the flag false.
TEST(StationSettings, ReadsEveryKindOfLine) {
  struct Case {
    const char* name;
    const char* text;
    bool verifyByChecksum;
    size_t problems;
  };
  const Case cases[] = {
      {"empty", "", false, 0},
      {"on", "[Station]\nVerifyByChecksum=1\n", true, 0},
      {"off", "VerifyByChecksum=0\n", false, 0},
      {"blanks and CR LF", "  VerifyByChecksum = 1 \r\n", true, 0},
      {"the last entry counts", "VerifyByChecksum=1\nVerifyByChecksum=0\n", false, 0},
      {"comments and other keys", "; VerifyByChecksum=1\n# x\nOther=5\nVerifyByChecksum=1", true,
       0},
      {"a value that is no choice", "VerifyByChecksum=yes\n", false, 1},
      {"an empty value", "VerifyByChecksum=\n", false, 1},
      {"a line without '='", "VerifyByChecksum\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StationSettingsText read = ParseStationSettings(c.text);
    EXPECT_EQ(read.settings.verifyByChecksum, c.verifyByChecksum);
    EXPECT_EQ(read.problems.size(), c.problems);
  }
  EXPECT_EQ(ParseStationSettings("a=b\nVerifyByChecksum=2\n").problems,
            (std::vector<std::string>{"TarvekStation.ini line 2: VerifyByChecksum is 0 or 1, not "
                                      "\"2\"; the verify reads every block back"}));
}

// From empty text the writer produces a header comment, a [Station] section and the key. Given
// existing text, only the value on the key's line changes; comments, sections and unknown keys
// keep their places.
TEST(StationSettings, WritingKeepsWhatItDoesNotOwn) {
  const StationSettings on{.verifyByChecksum = true};
  EXPECT_EQ(StationSettingsFileText("", on),
            "; TarvekIFN station settings\n[Station]\nVerifyByChecksum=1\n");
  EXPECT_EQ(StationSettingsFileText("; mine\n[Station]\nLater=7\nVerifyByChecksum=0\nx=1\n", on),
            "; mine\n[Station]\nLater=7\nVerifyByChecksum=1\nx=1\n");
  // Text whose last line has no newline gets one before the key is appended at the end.
  EXPECT_EQ(StationSettingsFileText("Later=7", on), "Later=7\nVerifyByChecksum=1\n");
  // Duplicate keys collapse into one line holding the new value; default-constructed settings
  // write 0.
  EXPECT_EQ(StationSettingsFileText("VerifyByChecksum=1\nVerifyByChecksum=1\n", {}),
            "VerifyByChecksum=0\n");
  // Lines ending in CR LF, or in stray CRs, come back exactly as they were.
  EXPECT_EQ(StationSettingsFileText("; mine\r\n\r\r\nVerifyByChecksum=0\r\n", on),
            "; mine\r\n\r\r\nVerifyByChecksum=1\n");
  // Parsing what was written gives back the same settings for both values, next to an unrelated
  // key.
  for (const bool value : {false, true}) {
    const StationSettings settings{.verifyByChecksum = value};
    EXPECT_EQ(ParseStationSettings(StationSettingsFileText("Later=7\n", settings)).settings,
              settings);
  }
}

// Every station built here uses the temp folder as its application folder, so a file one station
// writes is the file the next one reads; the operator records the messages and log lines.
class StationWithSettings : public ::testing::Test {
 protected:
  std::unique_ptr<Station> NewStation() {
    return std::make_unique<Station>(StationSetup{.appDir = dir.path().string() + "/",
                                                  .devices = {},
                                                  .driverCopyFolder = dir.path().string(),
                                                  .op = op,
                                                  .sink = sink,
                                                  .clock = clock});
  }

  TempDir dir;
  RecordingOperator op;
  QueuedNotificationSink sink;
  SystemClock clock;
};

// SetVerifyByChecksum changes only the running station and writes no file. KeepVerifyByChecksum
// also writes the choice, so a station built afterwards reads it back, whether true or false, and
// none of this logs anything.
TEST_F(StationWithSettings, TheWindowsChoiceIsKeptForTheNextRunAndACommandLinesIsNot) {
  auto station = NewStation();
  station->ReadStationSettings();
  EXPECT_FALSE(station->VerifyByChecksum());  // no file: the full read-back

  station->SetVerifyByChecksum(true);
  EXPECT_TRUE(station->VerifyByChecksum());
  EXPECT_FALSE(std::filesystem::exists(dir.File(kStationSettingsFileName)));

  station->KeepVerifyByChecksum(true);
  auto next = NewStation();
  next->ReadStationSettings();
  EXPECT_TRUE(next->VerifyByChecksum());
  next->KeepVerifyByChecksum(false);
  auto third = NewStation();
  third->ReadStationSettings();
  EXPECT_FALSE(third->VerifyByChecksum());
  EXPECT_TRUE(op.log.empty());
}

// The bad value is logged once with its line and turns the flag off, overriding the true set
// before the read.
TEST_F(StationWithSettings, ABadEntryIsLoggedAndAFileThatCannotBeUsedIsAnError) {
  dir.Write(kStationSettingsFileName, "Keep=1\nVerifyByChecksum=on\n");
  auto station = NewStation();
  station->SetVerifyByChecksum(true);
  station->ReadStationSettings();
  EXPECT_FALSE(station->VerifyByChecksum());
  ASSERT_EQ(op.log.size(), 1u);
  EXPECT_NE(op.log[0].find("line 2"), std::string::npos);
  // Keeping the choice rewrites the bad entry and nothing else.
  station->KeepVerifyByChecksum(true);
  EXPECT_EQ(dir.Read(kStationSettingsFileName), "Keep=1\nVerifyByChecksum=1\n");

  // A folder where the file should be: neither read nor written over, and the setting holds for
  // the run.
  TempDir other;
  std::filesystem::create_directory(other.File(kStationSettingsFileName));
  auto odd = std::make_unique<Station>(StationSetup{.appDir = other.path().string() + "/",
                                                    .devices = {},
                                                    .driverCopyFolder = other.path().string(),
                                                    .op = op,
                                                    .sink = sink,
                                                    .clock = clock});
  EXPECT_THROW(odd->ReadStationSettings(), FileError);
  EXPECT_THROW(odd->KeepVerifyByChecksum(true), FileError);
  // The value Keep was given stays in effect even though its write threw.
  EXPECT_TRUE(odd->VerifyByChecksum());
  EXPECT_TRUE(std::filesystem::is_directory(other.File(kStationSettingsFileName)));
}

}  // namespace
}  // namespace tarvek::testing
