// What "ports" prints: the adapters in unit order with their stable names, and the connection
// file that keeps each unit on its USB port.
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "cli/ports_verb.h"

namespace tarvek::cli {
namespace {

// Units are numbered C1, C2, C3 in the order given, not by ttyUSB number. Each unit lists by-path
// and by-id only when present. The connection file prefers by-path, then by-id, then the bare
// device name, as DEV3=ttyUSB0 shows. TOTDEV counts every unit, including one with no stable name.
TEST(PortsReport, ListsEachAdapterAndTheConnectionFileByItsMostStableName) {
  const std::vector<AdapterPort> ports{
      {"ttyUSB4", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
       "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"},
      {"ttyUSB1", "", "/dev/serial/by-id/usb-Silicon_Labs_CP2102_B2-if00-port0"},
      {"ttyUSB0", "", ""},
  };
  EXPECT_EQ(PortsReport(ports),
            "C1 ttyUSB4\n"
            "   by-path: /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0\n"
            "   by-id:   /dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0\n"
            "C2 ttyUSB1\n"
            "   by-id:   /dev/serial/by-id/usb-Silicon_Labs_CP2102_B2-if00-port0\n"
            "C3 ttyUSB0\n"
            "\n"
            "ConfigZpg.ini for these units, each kept on its USB port:\n"
            "; TarvekIFN units\n"
            "[Connection]\n"
            "TOTDEV=3\n"
            "DEV1=/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0\n"
            "DEV2=/dev/serial/by-id/usb-Silicon_Labs_CP2102_B2-if00-port0\n"
            "DEV3=ttyUSB0\n");
}

TEST(PortsReport, TheVerbTakesNoChipInputOrTimeout) {
  const char* plain[] = {"tarvek-ifn-cli", "ports"};
  EXPECT_EQ(ParseArguments(2, plain).Verb, "ports");
  // The bare verb parses; each extra below, whether a chip, a hex file or a timeout, must raise
  // UsageError.
  for (const auto& extra :
       {std::vector<const char*>{"--chip", "XMC1100-T016F0064"},
        std::vector<const char*>{"job.hex"}, std::vector<const char*>{"--timeout", "5"}}) {
    std::vector<const char*> argv{"tarvek-ifn-cli", "ports"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The first extra word is streamed into the message so a failure names which case broke.
    EXPECT_THROW(ParseArguments(static_cast<int>(argv.size()), argv.data()), UsageError)
        << extra.front();
  }
}

}  // namespace
}  // namespace tarvek::cli
