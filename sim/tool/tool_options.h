#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/unit_link.h"
#include "sim/fault_plan.h"
#include "sim/sim_unit.h"

namespace tarvek::sim::tool {

// What one simulated unit is given on the command line.
struct UnitOptions {
  std::string version = "V1.0";
  bool generic = false;  // answers the search as "TarvekXXX-XX <version>"
  // The version it reports after a firmware upgrade (as "TarvekIFN <version>"); unset: `version`.
  std::optional<std::string> upgradeVersion;
  // Silent for this long after the firmware-finish command, restarting into the new firmware.
  uint32_t restartMs = 0;
  // The identification reply ends right after its text, without a NUL behind it.
  bool bareIdentity = false;
  // How it acknowledges the off-line start.
  OfflineAck offlineAck = OfflineAck::kEcho;
  uint32_t flashKb = 64;
  bool chipPresent = true;
  bool readProtected = false;
  bool writeProtected = false;
  std::vector<Fault> faults;
  std::vector<OfflineFault> offlineFaults;
};

// The simulator's command line (the syntax is in HelpText()).
struct ToolOptions {
  int unitCount = 1;
  // Entry k is unit k+1; only the first unitCount are served.
  std::array<UnitOptions, kMaxUnits> units{};
  std::string configDir;  // where ConfigZpg.ini goes; empty: no file
  bool lineRate = false;
  std::optional<uint32_t> flashMsPerBlock;  // as given
  std::optional<uint32_t> chipReadKbPerS;   // as given
  uint32_t insertEveryMs = 0;               // 0: chips are inserted on request only
  std::optional<uint32_t> exitAfterSeconds;
  bool help = false;

  // The programming time of one 4 KB block: as given, else a realistic one when the line is
  // emulated, else none.
  uint32_t FlashMsPerBlock() const;
  // How fast a unit reads its chip over SWD before it answers the read-checksums command, in KB
  // a second: as given, else a plausible rate when the line is emulated, else 0 (at once).
  uint32_t ChipReadKbPerS() const;
};

inline constexpr uint32_t kDefaultFlashMsPerBlock = 4;
// About 46 SWCLK cycles per 32-bit word read at 1 MHz, the pace of a unit that reads the chip
// through its debug port.
inline constexpr uint32_t kDefaultChipReadKbPerS = 100;

// Parses argv (argv[0] is the program). Throws UsageError for a line that makes no sense.
ToolOptions ParseToolOptions(int argc, const char* const* argv);

// The text of --help.
std::string HelpText();

}  // namespace tarvek::sim::tool
