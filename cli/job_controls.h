#pragma once

#include <cstdint>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"

namespace tarvek::cli {

// The window's job controls as plain values, at the values they hold once a chip is selected
// (the interface level goes back to 3.3 V with every chip selection). The headless companion has
// no controls, so its jobs are the window's untouched defaults.
struct JobControls {
  bool slowSwclk = false;        // RadioGrpSpdF on "Slow SWCLK"
  bool runAndShut = false;       // ChkBoxRunSHT
  uint8_t voltageItem = 0;       // RadioGpVolt: 0 "3.3V", 1 "5.0V"
  bool errorIfNotBlank = false;  // ChkBoxBlkEr
  uint8_t resetItem = 0;         // RadioGrpRST
  bool startChipAfter = false;   // CheckBoxRun
  bool powerOffAfter = true;     // ChkBoxVDD
  bool programBmi = false;       // CheckBoxOpt
  bool programEep = false;       // ChkBoxPrgEEP
  bool eraseEep = false;         // ChkBoxErsEEP
  bool autoDetect = true;        // ChkBoxAuto
  bool countLimit = false;       // CheckBoxCtrl
  bool serialNumbers = false;    // CheckBoxSN
  bool bigEndianSerial = true;   // SNOrderChk
  int powerUpMs = 100;           // SpinEditVddTim
  int powerDownMs = 100;         // SpinEditPWDTim
  int chipInMs = 510;            // SpinEditIn
  int chipOutMs = 510;           // SpinEditOut
  int runTimeMs = 500;           // SpinEditRTM
  uint32_t maxProgCount = 0;     // SpinEditNum
  uint16_t snStep = 1;           // GainEdit "0x01"
  uint32_t snValue = 0;          // SNEdit1 "0x00000000"
  uint32_t snAddr = 0x0000FFF0;  // AddrEdit "0x0000FFF0"
  uint8_t devAddr = 0;           // EditDevAdr "0x00"
};

// BuildJobSettings: the job settings, the chip's configuration bytes 0 to 4 and 8, and the option
// data's check words, from the controls. Bits of the configuration bytes that no control owns keep
// their value.
void BuildJobSettings(const JobControls& controls, ChipDescriptor& chip, MemoryImages& images,
                      JobSettings& job);

}  // namespace tarvek::cli
