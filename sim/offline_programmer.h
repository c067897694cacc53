#pragma once

#include <cstdint>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/offline_job.h"
#include "sim/sim_chip.h"

namespace tarvek::sim {

// The unit's off-line mode: it programs every chip it is given with the job it held when off-line
// mode started, on its own, and tells the host how it goes in status reports.
//
// One chip's run and its reports (step code, done/total where given):
//   0x10 initialise interface
//   0x20 blank check, then 0x30 erase when the chip is not blank or is protected
//   0x40 main flash, done/total in 1 KB blocks: a report at 0 and after every 4 KB written
//   0x50 data flash, likewise, when the job programs EEP (chip configuration byte 3, bit 3)
//   0x70 verify main flash, 0x80 verify data flash when it was programmed
//   0xA0 option bytes, when the job programs the BMI (byte 3, bit 6)
//   0xF0 completed: result 6, or the error code that stopped the run
// The programmed data is the downloaded main-flash data over the job's programming size, with
// this unit's serial number placed into it when the job asks for one (skipped when the number's
// address does not lie in the main flash). The number advances by the unit's stride after each
// good chip. With the count limit on, a chip beyond the maximum count is refused at once with
// 0xF0 and error 0xFB.
class OfflineProgrammer {
 public:
  explicit OfflineProgrammer(const OfflineJob& job);

  bool AutoDetect() const { return job_.Header().settings.AutoDetectOn(); }

  // Runs the job on one chip and returns the status report packets in the order they are sent.
  std::vector<std::vector<uint8_t>> ProgramChip(SimChip& chip, const FaultPlan& faults);

  uint32_t ChipsStarted() const { return chipsStarted_; }
  uint32_t GoodCount() const { return goodCount_; }
  // The serial numbers of the chips this unit completed, in order.
  const std::vector<uint32_t>& SerialsGiven() const { return serialsGiven_; }
  uint32_t FailCount() const { return chipsStarted_ - goodCount_; }
  uint8_t LastResult() const { return lastResult_; }
  uint32_t NextSerialNumber() const { return nextSerial_; }

 private:
  std::vector<uint8_t> MainFlashData(const SimChip& chip) const;

  OfflineJob job_;
  uint32_t chipsStarted_ = 0;
  uint32_t goodCount_ = 0;
  std::vector<uint32_t> serialsGiven_;
  uint8_t lastResult_ = 0;
  uint32_t nextSerial_ = 0;
};

}  // namespace tarvek::sim
