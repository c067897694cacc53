// Finding the adapter ports in a device tree, and choosing between the file and the scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "serial/comm.h"
#include "serial/connection_settings.h"
#include "serial/queued_notification_sink.h"
#include "tests/serial/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Sorting the shuffled list gives `sorted` only if digit runs compare by value: ttyUSB9 comes
// before ttyUSB10 and ttyUSB11 before ttyUSB100, while the letters still put ttyACM0 first.
TEST(NaturalNameLess, DigitRunsCompareByValue) {
  const Names sorted = {"ttyACM0", "ttyUSB0",  "ttyUSB1",  "ttyUSB2",
                        "ttyUSB9", "ttyUSB10", "ttyUSB11", "ttyUSB100"};
  Names shuffled = {"ttyUSB10", "ttyUSB2",  "ttyUSB100", "ttyACM0",
                    "ttyUSB0",  "ttyUSB11", "ttyUSB9",   "ttyUSB1"};
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::string& a, const std::string& b) { return NaturalNameLess(a, b); });
  EXPECT_EQ(shuffled, sorted);
  // A name is never less than itself, as std::sort requires of its comparator.
  EXPECT_FALSE(NaturalNameLess("ttyUSB1", "ttyUSB1"));
  EXPECT_TRUE(NaturalNameLess("ttyUSB", "ttyUSB0"));
  // Digit runs of equal value but different spelling must still be ordered one way only, so
  // exactly one of the two calls returns true.
  EXPECT_NE(NaturalNameLess("ttyUSB01", "ttyUSB1"), NaturalNameLess("ttyUSB1", "ttyUSB01"));
}

// A device tree of the test's own: terminals in <root>/sys/class/tty with their drivers, and a
// <root>/dev whose entries lead to pseudo-terminals, so that the probe has something to open.
class DeviceTreeTest : public ::testing::Test {
 protected:
  // Both roots point into the temporary directory, so the scan sees only the tree the test builds.
  DeviceTreeTest() {
    tree.sysfsRoot = (dir.path() / "sys").string();
    tree.devRoot = (dir.path() / "dev").string();
    fs::create_directories(dir.path() / "sys" / "class" / "tty");
    fs::create_directories(dir.path() / "sys" / "bus" / "drivers");
    fs::create_directories(dir.path() / "dev");
  }

  // A terminal of `driver` ("" for one without a device), present in dev when `plugged`.
  void AddTerminal(const std::string& name, const std::string& driver, bool plugged = true) {
    const fs::path entry = dir.path() / "sys" / "class" / "tty" / name;
    fs::create_directories(entry);
    // As in sysfs, the device's driver link points into the bus's drivers directory; a driverless
    // terminal gets no device directory at all.
    if (!driver.empty()) {
      const fs::path driverDir = dir.path() / "sys" / "bus" / "drivers" / driver;
      fs::create_directories(driverDir);
      fs::create_directories(entry / "device");
      fs::create_directory_symlink(driverDir, entry / "device" / "driver");
    }
    // The dev entry links to the pseudo-terminal's port side, so opening DevPath(name) opens a
    // real terminal; an unplugged terminal keeps its sysfs entry but has no dev node.
    if (plugged) {
      ptys.push_back(std::make_unique<PseudoTerminal>());
      fs::create_symlink(ptys.back()->PortPath(), dir.path() / "dev" / name);
    }
  }

  std::string DevPath(const std::string& name) const {
    return (dir.path() / "dev" / name).string();
  }

  TempDir dir;
  DeviceTree tree;
  // Each master stays open for the fixture's lifetime, which keeps the linked ports openable; held
  // by unique_ptr because PseudoTerminal cannot be copied.
  std::vector<std::unique_ptr<PseudoTerminal>> ptys;
  PortList box;
  // Starts at -1 so a test can see that the call wrote it.
  int unitCount = -1;
};

// Of ftdi_sio, cp210x, serial8250, cdc_acm, pl2303 and a driverless terminal, only the first two
// drivers count, and the box text is expected to be the last name listed.
TEST_F(DeviceTreeTest, OnlyTheTwoAdapterDriversInNaturalOrder) {
  AddTerminal("ttyUSB10", "ftdi_sio");
  AddTerminal("ttyUSB2", "cp210x");
  AddTerminal("ttyUSB0", "ftdi_sio");
  AddTerminal("ttyS0", "serial8250");
  AddTerminal("ttyACM0", "cdc_acm");
  AddTerminal("ttyUSB3", "pl2303");
  AddTerminal("tty1", "");
  EXPECT_EQ(AdapterPortNames(tree.sysfsRoot), (Names{"ttyUSB0", "ttyUSB2", "ttyUSB10"}));

  ListSerialPorts(tree, box, unitCount);
  EXPECT_EQ(box.entries, (Names{"ttyUSB0", "ttyUSB2", "ttyUSB10"}));
  EXPECT_EQ(unitCount, 3);
  EXPECT_EQ(box.text, "ttyUSB10");
}

// The kernel met the adapters in another order than their USB ports: the unit numbers follow the
// ports (hub port 10 after port 9, a second interface of one adapter after its first).
TEST_F(DeviceTreeTest, AdaptersAreOrderedByTheUsbPortTheyArePluggedInto) {
  // Each adapter's tty device is linked to an interface directory under its port on a fake hub, in
  // the sysfs layout.
  const fs::path hub =
      dir.path() / "sys" / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / "1-2";
  const auto plug = [&](const std::string& name, const std::string& driver, const std::string& port,
                        const std::string& interface) {
    AddTerminal(name, "", true);
    const fs::path device = hub / port / (port + ":" + interface) / name;
    fs::create_directories(device);
    const fs::path driverDir = dir.path() / "sys" / "bus" / "drivers" / driver;
    fs::create_directories(driverDir);
    fs::create_directory_symlink(driverDir, device / "driver");
    fs::create_directory_symlink(device, dir.path() / "sys" / "class" / "tty" / name / "device");
  };
  // Expected order is 1-2.1, 1-2.3, 1-2.9 with interface 1.0 then 1.1, and 1-2.10 last, so port
  // numbers compare by value and not as text.
  plug("ttyUSB0", "ftdi_sio", "1-2.10", "1.0");
  plug("ttyUSB1", "cp210x", "1-2.3", "1.0");
  plug("ttyUSB2", "ftdi_sio", "1-2.9", "1.1");
  plug("ttyUSB3", "ftdi_sio", "1-2.9", "1.0");
  plug("ttyUSB4", "ftdi_sio", "1-2.1", "1.0");
  EXPECT_EQ(AdapterPortNames(tree.sysfsRoot),
            (Names{"ttyUSB4", "ttyUSB1", "ttyUSB3", "ttyUSB2", "ttyUSB0"}));
}

TEST_F(DeviceTreeTest, EachAdapterComesWithItsStableNames) {
  AddTerminal("ttyUSB0", "ftdi_sio");
  AddTerminal("ttyUSB1", "cp210x");
  AddTerminal("ttyUSB2", "ftdi_sio");
  const fs::path byPath = dir.path() / "dev" / "serial" / "by-path";
  const fs::path byId = dir.path() / "dev" / "serial" / "by-id";
  fs::create_directories(byPath);
  fs::create_directories(byId);
  // The relative links resolve from dev/serial/by-path to dev/ttyUSB0; the expected fields hold
  // the link paths themselves, and a missing link leaves its field empty.
  fs::create_symlink("../../ttyUSB0", byPath / "pci-0000:00:14.0-usb-0:2.3:1.0-port0");
  fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_A1B2C3-if00-port0");
  fs::create_symlink("../../ttyUSB1", byPath / "pci-0000:00:14.0-usb-0:2.4:1.0-port0");
  // ttyUSB2 has no links (an older system without the rules).

  const std::vector<AdapterPort> ports = AdapterPorts(tree);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].name, "ttyUSB0");
  EXPECT_EQ(ports[0].byPath, (byPath / "pci-0000:00:14.0-usb-0:2.3:1.0-port0").string());
  EXPECT_EQ(ports[0].byId, (byId / "usb-FTDI_FT232R_A1B2C3-if00-port0").string());
  EXPECT_EQ(ports[1].byPath, (byPath / "pci-0000:00:14.0-usb-0:2.4:1.0-port0").string());
  EXPECT_EQ(ports[1].byId, "");
  EXPECT_EQ(ports[2].byPath, "");
  EXPECT_EQ(ports[2].byId, "");
}

TEST_F(DeviceTreeTest, PortsThatAreGoneOrHeldAreNotListed) {
  AddTerminal("ttyUSB0", "ftdi_sio");
  // ttyUSB1 has no dev node, and ttyUSB2 is opened below by another TComm and held for the rest of
  // the test.
  AddTerminal("ttyUSB1", "ftdi_sio", false);
  AddTerminal("ttyUSB2", "cp210x");
  AddTerminal("ttyUSB3", "cp210x");
  QueuedNotificationSink sink;
  TComm holder(sink);
  holder.SetCommName(DevPath("ttyUSB2"));
  holder.OpenPort();

  // The stale entry shows that listing replaces the box contents instead of adding to them.
  box.Append("stale");
  ListSerialPorts(tree, box, unitCount);
  EXPECT_EQ(box.entries, (Names{"ttyUSB0", "ttyUSB3"}));
  // The count follows the two listed ports, not the four adapters in sysfs.
  EXPECT_EQ(unitCount, 2);
  // The probe let go of what it opened.
  TComm next(sink);
  next.SetCommName(DevPath("ttyUSB0"));
  EXPECT_NO_THROW(next.OpenPort());
}

TEST_F(DeviceTreeTest, NoPortsAtAll) {
  AddTerminal("ttyS0", "serial8250");
  box.Append("stale");
  ListSerialPorts(tree, box, unitCount);
  EXPECT_TRUE(box.entries.empty());
  EXPECT_EQ(unitCount, 0);
  // With no adapter the list is empty, the count is zero and the text is a fixed placeholder.
  EXPECT_EQ(box.text, "无可用的串口");

  // A sysfs root that does not exist gives the same placeholder rather than an error.
  DeviceTree nothing{(dir.path() / "no-sysfs").string(), tree.devRoot};
  ListSerialPorts(nothing, box, unitCount);
  EXPECT_EQ(box.text, "无可用的串口");
}

TEST_F(DeviceTreeTest, TheFileWinsOverTheScanAndTheCountStopsAtTen) {
  for (int i = 0; i < 12; ++i) AddTerminal("ttyUSB" + std::to_string(i), "ftdi_sio");
  CommTable comms{};
  const PortSources sources{(dir.path() / "app").string() + "/", tree};
  fs::create_directories(dir.path() / "app");

  // With no settings file in the app directory the scan is used: all twelve ports are listed, but
  // the count stops at ten.
  LoadConnectionSettings(sources, box, unitCount, comms);
  EXPECT_EQ(box.entries.size(), 12u);
  EXPECT_EQ(box.entries[11], "ttyUSB11");
  EXPECT_EQ(unitCount, 10);

  // Once the file names DEV1 under [Connection] the scan is skipped, giving one entry and a count
  // of one; the x line before the section is tolerated.
  dir.Write("app/ConfigZpg.ini", "x\n[Connection]\nDEV1=ttyUSB7\n");
  box.Clear();
  LoadConnectionSettings(sources, box, unitCount, comms);
  EXPECT_EQ(box.entries, Names{"ttyUSB7"});
  EXPECT_EQ(unitCount, 1);
}

}  // namespace
}  // namespace tarvek::testing
