#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "link/frame.h"
#include "link/unit_flash_patch.h"

namespace tarvek {

inline constexpr int kMaxUnits = 10;
// UnitState of a unit with no outstanding command.
inline constexpr uint8_t kUnitIdle = 240;

// Hands a complete frame to the serial component of a port; false when it could not be queued.
// The frame is only valid during the call (it lies in the port's TxFrameBuf).
using SendFunction = std::function<bool(int port, std::span<const uint8_t> frame)>;

template <typename T>
using PerUnit = std::array<T, kMaxUnits>;

template <typename T>
constexpr PerUnit<T> AllUnits(T value) {
  PerUnit<T> values{};
  values.fill(value);
  return values;
}

// The link layer's state of the ten units, indexed by port (0..9). Plain fields with their
// published names so that each layer above can add its own; the owner (the main window, or a test
// fixture) holds exactly one, on the heap: the buffers take about 1.7 MB.
struct UnitLink {
  // Units that take part in operations (0..10).
  int UnitCount = 0;
  // Writes a frame to a port; tests wire it straight to a simulated unit.
  SendFunction Send;

  // The packet being sent, and later the reply decoded over it.
  PerUnit<std::array<uint8_t, kCmdRecordSize>> CmdRecord{};
  // The framed packet handed to Send.
  PerUnit<std::array<uint8_t, kTxFrameBufSize>> TxFrameBuf{};

  // Received bytes not yet consumed, oldest first. Empty it with ResetReceiveBuffer
  // (receive_path.h), which also ends the discarding of an oversized frame.
  PerUnit<std::array<uint8_t, kRxRawBufSize>> RxRawBuf{};
  PerUnit<size_t> RxRawCount{};
  // The frame just cut out, opening END to closing END.
  PerUnit<std::array<uint8_t, kRxFrameBufSize>> RxFrameBuf{};
  // Set while the rest of a frame too long for RxFrameBuf is being dropped up to its closing END.
  PerUnit<bool> RxDiscarding{};
  // Where the unfinished frame at the front of RxRawBuf stands: how many of its bytes were already
  // scanned, and how many of those are in RxFrameBuf. The next receive event resumes there
  // instead of scanning the frame again from its opening END.
  PerUnit<size_t> RxScanned{};
  PerUnit<size_t> RxFrameFill{};

  // The outstanding step of the unit's operation (kUnitIdle when none).
  PerUnit<uint8_t> UnitState = AllUnits<uint8_t>(kUnitIdle);
  // Set by a valid search reply; decides which consumer a received frame goes to.
  PerUnit<uint8_t> UnitConnected{};
  // The identification text of the unit's last valid search reply (its model and firmware), which
  // every record of its operations carries.
  PerUnit<std::string> UnitIdentity{};
  // Reply time-out of the outstanding command, counted down by the supervision timer.
  PerUnit<int16_t> UnitTimeout = AllUnits<int16_t>(200);
  // The unit's own main-flash bytes (its on-line serial number) in its program and verify
  // commands. Set when a numbered run starts the unit, and kept so that a later verify compares
  // the chip with what this unit programmed; the download of the off-line job never uses it.
  PerUnit<UnitFlashPatch> FlashPatch{};
};

inline bool ValidPort(int port) {
  return port >= 0 && port < kMaxUnits;
}

}  // namespace tarvek
