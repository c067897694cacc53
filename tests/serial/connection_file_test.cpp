// Reading the hand-written connection settings file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "serial/comm.h"
#include "serial/connection_file.h"
#include "serial/queued_notification_sink.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

using Names = std::vector<std::string>;

// Ten components, as the main window has them, to receive the CommName values.
class ConnectionFileTest : public ::testing::Test {
 protected:
  // Fills the table with kMaxUnits components on one sink, so that index i holds unit i + 1.
  ConnectionFileTest() {
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      comms_.push_back(std::make_unique<TComm>(sink_));
      table[unit] = comms_.back().get();
    }
  }

  void Read(const std::string& content) {
    // Each call writes `content` to the same file name in the temporary folder, replacing the last
    // case's file, and then reads it into the list, the count and the table.
    ReadConnectionFile(dir.Write("ConfigZpg.ini", content), box, unitCount, table);
  }

  // CommName of every component, "COM2" (the constructor's) where the file set none.
  Names CommNames() const {
    Names names;
    for (const TComm* comm : table) names.push_back(comm->CommName());
    return names;
  }

  static Names NamesWith(std::vector<std::pair<int, std::string>> set) {
    Names names(kMaxUnits, "COM2");
    // Unit numbers are 1-based: {10, "COM12"} sets index 9, and every index the file leaves alone
    // keeps "COM2".
    for (auto& [unit, name] : set) names[unit - 1] = name;
    return names;
  }

  TempDir dir;
  PortList box;
  // Starts at -1 so that a read which sets the count to 0 can be told apart from one that never
  // set it.
  int unitCount = -1;
  CommTable table{};

 private:
  // Declared before comms_, so the components are destroyed before the sink they were built on.
  QueuedNotificationSink sink_;
  std::vector<std::unique_ptr<TComm>> comms_;
};

TEST_F(ConnectionFileTest, FilesAndWhatTheyYield) {
  struct Case {
    const char* what;
    std::string content;
    Names entries;
    int unitCount;
    std::string shown;
    Names commNames;
  };
  // `entries` is the list in file order, `shown` the list text after the read (the last entry read
  // in every case here), and `commNames` the names the components got by unit number.
  const Case cases[] = {
      {"the first line is never the section line",
       "[Connection]\nDEV1=COM3\nDEV2=COM4\n",
       {},
       0,
       "",
       NamesWith({})},
      {"two units",
       "; programmer ports\n[Connection]\nDEV1=COM3\nDEV2=COM4\n",
       {"COM3", "COM4"},
       2,
       "COM4",
       NamesWith({{1, "COM3"}, {2, "COM4"}})},
      {"lines are matched in upper case",
       "x\n[Connection]\ndev10=com12\n",
       {"COM12"},
       1,
       "COM12",
       NamesWith({{10, "COM12"}})},
      {"the order of the lines decides the list, the numbers the names",
       "x\n[Connection]\nDEV2=COM4\nDEV1=COM3\n",
       {"COM4", "COM3"},
       2,
       "COM3",
       NamesWith({{1, "COM3"}, {2, "COM4"}})},
      {"device names and paths keep their case",
       "x\n[Connection]\nDEV1=/dev/ttyUSB0\nDEV2 = ttyACM1 \nDEV3=/dev/serial/by-id/usb-FTDI_A1\n",
       {"/dev/ttyUSB0", "ttyACM1", "/dev/serial/by-id/usb-FTDI_A1"},
       3,
       "/dev/serial/by-id/usb-FTDI_A1",
       NamesWith({{1, "/dev/ttyUSB0"}, {2, "ttyACM1"}, {3, "/dev/serial/by-id/usb-FTDI_A1"}})},
      {"TOTDEV is superseded by the count of entries",
       "x\n[Connection]\nTOTDEV=5\nDEV1=COM3\nDEV2=COM4\n",
       {"COM3", "COM4"},
       2,
       "COM4",
       NamesWith({{1, "COM3"}, {2, "COM4"}})},
      {"lines before the section and lines of no kind are ignored",
       "x\nDEV1=COM9\n[connection]\n[Connection]\nPORTS=2\n\nDEV1=COM3\n",
       {"COM3"},
       1,
       "COM3",
       NamesWith({{1, "COM3"}})},
      {"unit numbers outside 1..10 and lines without a name are ignored",
       "x\n[Connection]\nDEV0=COM1\nDEV11=COM2\nDEVX=COM3\nDEV4COM4\nDEV5=\nDEV6=COM6\n",
       {"COM6"},
       1,
       "COM6",
       NamesWith({{6, "COM6"}})},
      {"no section line, no ports", "x\nDEV1=COM3\n", {}, 0, "", NamesWith({})},
      {"Windows line ends",
       "x\r\n[Connection]\r\nDEV1=COM3\r\nDEV2=COM4\r\n",
       {"COM3", "COM4"},
       2,
       "COM4",
       NamesWith({{1, "COM3"}, {2, "COM4"}})},
      {"an empty file", "", {}, 0, "", NamesWith({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty list, "COM2" in every component and a count of -1, so nothing
    // a case leaves behind can be read as the next case's result.
    box.Clear();
    for (TComm* comm : table) comm->SetCommName("COM2");
    unitCount = -1;
    Read(c.content);
    EXPECT_EQ(box.entries, c.entries);
    // The expected count is the number of entries the section yielded; a TOTDEV line does not
    // change it.
    EXPECT_EQ(unitCount, c.unitCount);
    EXPECT_EQ(box.text, c.shown);
    EXPECT_EQ(CommNames(), c.commNames);
  }
}

TEST_F(ConnectionFileTest, ATotdevThatIsNoIntegerStopsTheReadingThere) {
  try {
    // DEV1 comes before the bad TOTDEV and is applied, while DEV2 comes after it and is never
    // read; the message shows the value in upper case, as the lines are matched.
    Read("x\n[Connection]\nDEV1=COM3\nTOTDEV=two\nDEV2=COM4\n");
    FAIL() << "no error";
  } catch (const IntegerConversionError& error) {
    EXPECT_STREQ(error.what(), "'TWO' is not a valid integer value");
  }
  EXPECT_EQ(box.entries, Names{"COM3"});
  // Index 1 is unit 2, the DEV2 line after the error, so it keeps the "COM2" that was set before
  // the read.
  EXPECT_EQ(table[1]->CommName(), "COM2");
}

TEST_F(ConnectionFileTest, TotdevAcceptsTypedIntegers) {
  // Each of these TOTDEV forms has to convert without raising, though the value itself is never
  // used.
  EXPECT_NO_THROW(Read("x\n[Connection]\nTOTDEV=0x3\nTOTDEV= 4\nTOTDEV=$A\n"));
}

TEST_F(ConnectionFileTest, AnUnreadableFileRaisesFileError) {
  // A missing file raises, unlike an empty file, which yields no ports and a count of 0.
  EXPECT_THROW(ReadConnectionFile(dir.File("absent.ini"), box, unitCount, table), FileError);
}

}  // namespace
}  // namespace tarvek::testing
