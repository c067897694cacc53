#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "serial/comm_types.h"

namespace tarvek {

// The published line-setting properties of a serial component, with the values its constructor
// gives them.
struct LineSettings {
  uint32_t BaudRate = 9600;
  bool ParityCheck = false;
  bool Outx_CtsFlow = false;
  bool Outx_DsrFlow = false;
  TDtrControl DtrControl = TDtrControl::DtrEnable;
  bool DsrSensitivity = false;
  bool TxContinueOnXoff = true;
  bool Outx_XonXoffFlow = true;
  bool Inx_XonXoffFlow = true;
  bool ReplaceWhenParityError = false;
  bool IgnoreNullChar = false;
  TRtsControl RtsControl = TRtsControl::RtsEnable;
  uint16_t XonLimit = 500;
  uint16_t XoffLimit = 500;
  TByteSize ByteSize = TByteSize::_8;
  TParity Parity = TParity::None;
  TStopBits StopBits = TStopBits::_1;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  uint8_t ReplacedChar = 0x00;

  bool operator==(const LineSettings&) const = default;
};

// The five published time-outs, in milliseconds.
struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 100;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;

  bool operator==(const CommTimeouts&) const = default;
};

// The termios speed code of a rate, when the kernel has one.
std::optional<speed_t> SpeedCode(uint32_t baudRate);

// The terminal settings for `settings`, built from nothing in raw mode (receiver on, modem status
// lines ignored, no echo, no output processing) except the control characters that are not line
// settings, which keep their values from `current`. The speed is left as in `current`.
termios BuildLineTermios(const termios& current, const LineSettings& settings);

// Writes the line settings to an open port, speed included, drives DTR and RTS as their modes ask,
// and reads the settings back. False when the port refused them, changed them, or the rate has no
// speed code (the other settings are then written at the old speed). DTR and RTS are left alone by
// a driver without modem lines (a pseudo-terminal), which is not a failure.
bool ApplyLineSettings(int fd, const LineSettings& settings);

}  // namespace tarvek
