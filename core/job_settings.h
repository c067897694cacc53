#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

// The job settings that the window builds from its controls (and a project file restores) and
// that the commands carry to the units. The chip's own part of the job (ChipCfg with PowerUpDelay
// in byte 8, ChipTypeCode, BmiLow/BmiHigh, the memory map) lives in ChipDescriptor, the checksums
// and PrgDataSize in MemoryImages. Defaults are the start-up values.
struct JobSettings {
  // The programmer model name kept in project files; nothing is sent from it.
  std::string ModelName = "TarvekXX";
  uint8_t DevAddr = 0;
  uint8_t AutoDetect = 0;  // 15 when chips are detected automatically, else 0
  uint8_t CfgByte8 = 0;    // carried by project files only
  uint8_t CfgByte9 = 0;
  uint8_t PowerDownDelay = 10;  // 10 ms units
  uint8_t ChipInDelay = 17;     // 30 ms units
  uint8_t ChipOutDelay = 17;    // 30 ms units
  uint16_t CfgWord46 = 0;       // carried by project files only
  uint16_t CfgWord66 = 0;
  uint16_t RunTime = 0;  // 10 ms units
  uint8_t ProgramBmi = 0;
  uint8_t ProgramEep = 0;

  // Serial numbers and the count limit of off-line programming.
  uint8_t SnFlags = 0;
  uint8_t SnSize = 4;
  uint32_t MaxProgCount = 0;
  uint16_t SnStep = 1;
  uint32_t SnValue = 0;
  uint32_t SnAddr = 0xFFFFFF;

  // The window of the read-address command.
  uint32_t ReadAddr = 0;
  uint16_t ReadLen = 64;
};

}  // namespace tarvek
