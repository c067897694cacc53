#pragma once

#include <cstdint>
#include <string>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"

namespace tarvek {

// The window's job controls as plain values, at the values they hold once a chip is selected
// (the interface level goes back to 3.3 V with every chip selection). The window copies its
// widgets in before every command; the headless companion has no controls, so its jobs are the
// window's untouched defaults. The serial-number edits stay texts: they are read as integers only
// when the job is built, where a text that is no number stops the command.
struct JobControls {
  bool slowSwclk = false;                  // RadioGrpSpdF on "Slow SWCLK"
  bool runAndShut = false;                 // ChkBoxRunSHT
  uint8_t voltageItem = 0;                 // RadioGpVolt: 0 "3.3V", 1 "5.0V"
  bool errorIfNotBlank = false;            // ChkBoxBlkEr
  uint8_t resetItem = 0;                   // RadioGrpRST
  bool startChipAfter = false;             // CheckBoxRun
  bool powerOffAfter = true;               // ChkBoxVDD
  bool programBmi = false;                 // CheckBoxOpt
  bool programEep = false;                 // ChkBoxPrgEEP
  bool eraseEep = false;                   // ChkBoxErsEEP
  bool autoDetect = true;                  // ChkBoxAuto
  bool countLimit = false;                 // CheckBoxCtrl
  bool serialNumbers = false;              // CheckBoxSN
  bool bigEndianSerial = true;             // SNOrderChk
  bool pcSerialNumbers = false;            // ChkBoxPCSN: on-line serial numbers
  bool decimalSerial = false;              // ChkBoxSNDP: SNEdit1 shows the number in decimal
  int powerUpMs = 100;                     // SpinEditVddTim
  int powerDownMs = 100;                   // SpinEditPWDTim
  int chipInMs = 510;                      // SpinEditIn
  int chipOutMs = 510;                     // SpinEditOut
  int runTimeMs = 500;                     // SpinEditRTM
  uint32_t maxProgCount = 0;               // SpinEditNum
  std::string snStepText = "0x01";         // GainEdit
  std::string snValueText = "0x00000000";  // SNEdit1
  std::string snAddrText = "0x0000FFF0";   // AddrEdit
  std::string devAddrText = "0x00";        // EditDevAdr (hidden)

  bool operator==(const JobControls&) const = default;
};

// BuildJobSettings: the job settings, the chip's configuration bytes 0 to 4 and 8, and the option
// data's check words, from the controls. Bits of the configuration bytes that no control owns keep
// their value. A serial-number text that is no integer raises IntegerConversionError; the settings
// before it are written by then, those after it keep their values.
void BuildJobSettings(const JobControls& controls, ChipDescriptor& chip, MemoryImages& images,
                      JobSettings& job);

// Whether the data flash is programmed (ChkBoxPrgEEP), as decided whenever the data-flash view is
// filled: when any byte of its whole 16-byte rows (EepSize / 16 of them, as far as the image
// goes) is neither 0x00 nor 0xFF. Blank or zeroed data is not worth a unit's time.
bool DataFlashToProgram(const ChipDescriptor& chip, const MemoryImages& images);

}  // namespace tarvek
