#pragma once

#include <cstdint>

#include "station/job_controls.h"

namespace tarvek::testing {

// Every job control away from its default and inside the number boxes' ranges; `seed` moves the
// maximum count, so that two jobs differ.
inline JobControls ChangedJobControls(uint32_t seed = 0) {
  JobControls c;
  c.slowSwclk = c.runAndShut = c.errorIfNotBlank = c.startChipAfter = true;
  c.voltageItem = 1;
  c.resetItem = 2;
  c.powerOffAfter = false;
  c.programBmi = c.programEep = c.eraseEep = true;
  c.autoDetect = false;
  c.countLimit = c.serialNumbers = c.pcSerialNumbers = c.decimalSerial = true;
  c.bigEndianSerial = false;
  c.powerUpMs = 200;
  c.powerDownMs = 300;
  c.chipInMs = 600;
  c.chipOutMs = 900;
  c.runTimeMs = 1000;
  c.maxProgCount = 5000 + seed;
  c.snStepText = "3";
  c.snValueText = "1234";
  c.snAddrText = "0x10001f00";
  c.devAddrText = "0x12";
  return c;
}

}  // namespace tarvek::testing
