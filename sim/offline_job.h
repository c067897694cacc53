#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/job_header.h"
#include "sim/reply_packet.h"

namespace tarvek::sim {

// The job that a download leaves in a unit: the job header, the flash driver and the main-flash
// and data-flash data, kept for off-line programming. Each Accept function takes one download
// command and returns the result code of its reply.
class OfflineJob {
 public:
  static constexpr size_t kDriverBytes = 2048;
  static constexpr size_t kMaxFlashData = 0x400000;  // what the host's flash image can address
  static constexpr size_t kMaxEepData = 0x10000;

  // A valid header starts a new job: driver and data of the previous one are forgotten.
  // 0x20 for a header that does not descramble to two equal, intact copies.
  uint8_t AcceptHeader(const ReceivedPacket& command);
  // 0x45 without a header; 0x20 for a payload that is not 2048 bytes; 0x15 when the image does
  // not begin with the driver magic (the host sends the decoded driver image).
  uint8_t AcceptDriver(const ReceivedPacket& command);
  // 0x45 without a header; 0x20 for a payload that is not 4096 bytes; 0x2C for a block past
  // what the unit can hold.
  uint8_t AcceptFlashBlock(const ReceivedPacket& command);
  uint8_t AcceptEepBlock(const ReceivedPacket& command);

  bool HasHeader() const { return header_.has_value(); }
  const JobHeaderFields& Header() const { return *header_; }
  std::optional<JobHeaderError> LastHeaderError() const { return lastHeaderError_; }
  bool HasDriver() const { return !driver_.empty(); }
  std::span<const uint8_t> Driver() const { return driver_; }
  uint16_t DriverSize() const { return driverSize_; }
  // Downloaded data from the region start; bytes no block covered read as 0xFF.
  std::span<const uint8_t> FlashData() const { return flashData_; }
  std::span<const uint8_t> EepData() const { return eepData_; }

 private:
  uint8_t AcceptBlock(const ReceivedPacket& command, std::vector<uint8_t>& data, size_t limit);

  std::optional<JobHeaderFields> header_;
  std::optional<JobHeaderError> lastHeaderError_;
  std::vector<uint8_t> driver_;
  uint16_t driverSize_ = 0;
  std::vector<uint8_t> flashData_;
  std::vector<uint8_t> eepData_;
};

}  // namespace tarvek::sim
