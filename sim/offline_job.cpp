/*
 * Stores the pieces of a downloaded off-line job. A header must be accepted before the driver or
 * any data block, and each accepted header discards the previous driver and data.
 */
#include "sim/offline_job.h"

#include <algorithm>
#include <cstring>

#include "link/frame.h"
#include "sim/unit_codes.h"

namespace tarvek::sim {

namespace {
constexpr char kDriverMagic[] = "KVFLSDRV";
}  // namespace

uint8_t OfflineJob::AcceptHeader(const ReceivedPacket& command) {
  auto read = ReadJobHeader(command.param, command.payload);
  // A rejected header records its error and leaves the current job, if any, untouched.
  if (const auto* error = std::get_if<JobHeaderError>(&read)) {
    lastHeaderError_ = *error;
    return result::kPacketError;
  }
  lastHeaderError_.reset();
  header_ = std::get<JobHeaderFields>(std::move(read));
  driver_.clear();
  driverSize_ = 0;
  flashData_.clear();
  eepData_.clear();
  return result::kOk;
}

uint8_t OfflineJob::AcceptDriver(const ReceivedPacket& command) {
  if (!header_) return result::kCommandError;
  if (command.payload.size() != kDriverBytes) return result::kPacketError;
  if (std::memcmp(command.payload.data(), kDriverMagic, 8) != 0) return result::kCommandFailed;
  driver_.assign(command.payload.begin(), command.payload.end());
  driverSize_ = command.param;
  return result::kOk;
}

uint8_t OfflineJob::AcceptFlashBlock(const ReceivedPacket& command) {
  return AcceptBlock(command, flashData_, kMaxFlashData);
}

uint8_t OfflineJob::AcceptEepBlock(const ReceivedPacket& command) {
  return AcceptBlock(command, eepData_, kMaxEepData);
}

uint8_t OfflineJob::AcceptBlock(const ReceivedPacket& command, std::vector<uint8_t>& data,
                                size_t limit) {
  if (!header_) return result::kCommandError;
  if (command.payload.size() != kDataBlockSize) return result::kPacketError;
  // The param counts 1 KB units, so a 4096-byte block covers 4 KB from there. Under the 64 KB
  // data-flash limit, param 63 stores only its first 1024 bytes and param 64 is refused.
  const size_t offset = size_t{command.param} * 1024;
  if (offset >= limit) return result::kFlashError;
  const size_t end = std::min(offset + kDataBlockSize, limit);
  // Gaps no block has covered yet are filled with 0xFF, and later blocks overwrite earlier ones
  // where they overlap.
  if (data.size() < end) data.resize(end, 0xFF);
  std::copy_n(command.payload.begin(), end - offset,
              data.begin() + static_cast<std::ptrdiff_t>(offset));
  return result::kOk;
}

}  // namespace tarvek::sim
