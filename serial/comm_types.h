#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvek {

// The enumerations of the serial component's published properties. Their order is their ordinal
// value, which the line settings are built from.
enum class TParity : uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : uint8_t { _1, _1_5, _2 };
enum class TByteSize : uint8_t { _5, _6, _7, _8 };
enum class TDtrControl : uint8_t { DtrEnable, DtrDisable, DtrHandshake };
enum class TRtsControl : uint8_t { RtsEnable, RtsDisable, RtsHandshake, RtsTransmissionAvailable };

// Line error flags as OnReceiveError reports them (the classic comm error bits).
inline constexpr uint32_t kLineErrorRxOver = 0x0001;    // input buffer overflow
inline constexpr uint32_t kLineErrorOverrun = 0x0002;   // character lost by the receiver
inline constexpr uint32_t kLineErrorRxParity = 0x0004;  // parity error
inline constexpr uint32_t kLineErrorFrame = 0x0008;     // framing error
inline constexpr uint32_t kLineErrorBreak = 0x0010;     // break condition

// Modem event values as OnModemStateChange reports them.
inline constexpr uint32_t kModemEventRing = 4;     // ring indicator came on
inline constexpr uint32_t kModemEventCarrier = 8;  // carrier detect changed

// The serial component's own error, raised only by OpenPort. Its message is one of the texts
// below; the reason, where the system gave one, says why the port did not open (it was missing,
// not ours to open, held by another program), for a report that names every port it lost.
class ECommsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ECommsError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}

  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The texts of ECommsError. "Error opening serial port:%s" is formatted with CommName.
inline constexpr const char* kCommsAlreadyOpen = "This serial port already opened";
inline constexpr const char* kCommsOpenFailed = "Error opening serial port:%s";
inline constexpr const char* kCommsNotCommHandle = "File handle is not a comm handle ";
inline constexpr const char* kCommsSetupFailed = "Cannot setup comm buffer";
inline constexpr const char* kCommsEventFailed = "Unable to create event";
inline constexpr const char* kCommsReadThreadFailed = "Unable to create read thread";
inline constexpr const char* kCommsWriteThreadFailed = "Unable to create write thread";

}  // namespace tarvek
