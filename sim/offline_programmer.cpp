/*
 * Simulates one off-line programming run per chip from a downloaded job and returns the status
 * reports the run sends. ProgramChip takes fixed steps: count limit, interface, blank check, erase
 * if needed, main flash, optional data flash, verify and option bytes. It announces each step
 * through RunReports, which applies the FaultPlan's error codes and bad balance bytes. The serial
 * number, chip number and good count persist across calls.
 */
#include "sim/offline_programmer.h"

#include <algorithm>
#include <functional>

#include "link/frame.h"
#include "sim/reply_packet.h"
#include "sim/unit_codes.h"

namespace tarvek::sim {

namespace {

// Collects the reports of one chip's run and applies the off-line faults of its steps.
class RunReports {
 public:
  RunReports(const FaultPlan& faults, uint32_t chip) : faults_(faults), chip_(chip) {}

  // Sends a step's report; returns the error code injected into the step, or 0.
  uint8_t Step(uint8_t step, uint16_t done = 0, uint16_t total = 0) {
    auto report = StatusReport(step, 0, done, total);
    uint8_t error = 0;
    for (const OfflineFault& fault : faults_.OfflineFaultsAt(step, chip_)) {
      // Each matching fault with badBalance adds 1 to the balance byte. When several faults carry
      // an error code, the last one added wins.
      if (fault.badBalance) report[7] = static_cast<uint8_t>(report[7] + 1);
      if (fault.errorCode != 0) error = fault.errorCode;
    }
    reports_.push_back(std::move(report));
    return error;
  }

  // Sends the completion report; a fault on it replaces the result. Returns the result sent.
  uint8_t Complete(uint8_t code) {
    bool badBalance = false;
    for (const OfflineFault& fault : faults_.OfflineFaultsAt(status_step::kCompleted, chip_)) {
      // Here the bad balance is applied once, however many faults ask for it. A fault's error code
      // replaces the run's real result, so it also decides whether the chip counts as good.
      badBalance = badBalance || fault.badBalance;
      if (fault.errorCode != 0) code = fault.errorCode;
    }
    auto report = StatusReport(status_step::kCompleted, code, 0, 0);
    if (badBalance) report[7] = static_cast<uint8_t>(report[7] + 1);
    reports_.push_back(std::move(report));
    return code;
  }

  std::vector<std::vector<uint8_t>> Take() { return std::move(reports_); }

 private:
  const FaultPlan& faults_;
  uint32_t chip_;
  std::vector<std::vector<uint8_t>> reports_;
};

uint16_t Kilobytes(size_t bytes) {
  // Rounds up: 1500 bytes give 2, and 0 bytes give 0.
  return static_cast<uint16_t>((bytes + 1023) / 1024);
}

// Programs `data` in 4 KB pieces with a report before the first and after each piece. Returns
// the injected error of the step, or 0.
uint8_t ProgramWithReports(RunReports& run, uint8_t step, std::span<const uint8_t> data,
                           const std::function<void(uint32_t, std::span<const uint8_t>)>& write) {
  const uint16_t total = Kilobytes(data.size());
  // Only the opening report can stop the step. The same step's faults also hit each progress
  // report, but their error codes are ignored there.
  if (const uint8_t error = run.Step(step, 0, total)) return error;
  for (size_t at = 0; at < data.size(); at += kDataBlockSize) {
    write(static_cast<uint32_t>(at), data.subspan(at, std::min(kDataBlockSize, data.size() - at)));
    // For 10000 bytes the total is 10 and the reports read 0, 4, 8 and 10 of 10, the last one
    // capped at the total.
    const uint16_t done = std::min<uint16_t>(Kilobytes(at + kDataBlockSize), total);
    run.Step(step, done, total);
  }
  return 0;
}

std::vector<uint8_t> PaddedCopy(std::span<const uint8_t> source, size_t size) {
  std::vector<uint8_t> copy(size, 0xFF);
  std::copy_n(source.begin(), std::min(source.size(), size), copy.begin());
  return copy;
}

}  // namespace

OfflineProgrammer::OfflineProgrammer(const OfflineJob& job) : job_(job) {
  nextSerial_ = job_.Header().snFirst;
}

std::vector<uint8_t> OfflineProgrammer::MainFlashData(const SimChip& chip) const {
  const JobHeaderFields& header = job_.Header();
  std::vector<uint8_t> data = PaddedCopy(job_.FlashData(), header.settings.prgDataSize);
  if (!header.SerialNumberOn()) return data;
  // The serial takes at most 4 bytes. It is not written when the width is 0 or the field does not
  // lie wholly inside the chip's main flash, and the 64-bit sum keeps an address near the top of
  // the range from wrapping.
  const uint32_t width = std::min<uint32_t>(header.snSize, 4);
  const uint32_t start = chip.Geometry().flashStart;
  const uint32_t size = chip.Geometry().flashSize;
  if (width == 0 || header.snAddr < start || uint64_t{header.snAddr} - start + width > size) {
    return data;
  }
  const size_t offset = header.snAddr - start;
  if (data.size() < offset + width) data.resize(offset + width, 0xFF);
  for (uint32_t k = 0; k < width; ++k) {
    // Serial 0x012345 with width 3 is written as 45 23 01, or as 01 23 45 when big-endian.
    const size_t at = header.SerialNumberBigEndian() ? offset + width - 1 - k : offset + k;
    data[at] = static_cast<uint8_t>(nextSerial_ >> (8 * k));
  }
  return data;
}

std::vector<std::vector<uint8_t>> OfflineProgrammer::ProgramChip(SimChip& chip,
                                                                 const FaultPlan& faults) {
  const JobHeaderFields& header = job_.Header();
  const JobSettingsFields& settings = header.settings;
  // Chips are numbered from 1 for each programmer, matching the chip numbers that off-line faults
  // name.
  RunReports run(faults, ++chipsStarted_);

  const auto finish = [&](uint8_t code) {
    lastResult_ = run.Complete(code);
    // Only a run that ends in the done code, after any injected override, counts as good and moves
    // the serial on. The serial advances even when numbering is off.
    if (lastResult_ == result::kDone) {
      ++goodCount_;
      if (header.SerialNumberOn()) serialsGiven_.push_back(nextSerial_);
      nextSerial_ += header.snStride;
    }
    return run.Take();
  };

  // Once the good count reaches maxProgCount, the run fails before touching the chip.
  if (header.CountLimitOn() && goodCount_ >= header.maxProgCount) {
    return finish(result::kCountLimitReached);
  }
  if (uint8_t e = run.Step(status_step::kInitInterface)) return finish(e);
  if (uint8_t e = run.Step(status_step::kBlankCheck)) return finish(e);
  // A chip that is not blank or carries either protection is mass-erased before writing.
  if (!chip.IsBlank() || chip.ReadProtected() || chip.WriteProtected()) {
    if (uint8_t e = run.Step(status_step::kErase)) return finish(e);
    chip.EraseAll();
  }

  // A job for a larger chip fails before anything is written.
  if (settings.prgDataSize > chip.Geometry().flashSize) {
    run.Step(status_step::kProgramFlash, 0, Kilobytes(settings.prgDataSize));
    return finish(result::kFlashError);
  }
  const std::vector<uint8_t> mainData = MainFlashData(chip);
  if (uint8_t e = ProgramWithReports(
          run, status_step::kProgramFlash, mainData,
          [&chip](uint32_t at, std::span<const uint8_t> piece) { chip.ProgramMain(at, piece); })) {
    return finish(e);
  }

  const bool programEep = settings.ProgramEep() && settings.eepSize > 0;
  std::vector<uint8_t> eepData;
  if (programEep) {
    if (settings.eepSize > chip.Geometry().eepSize) {
      run.Step(status_step::kProgramEep, 0, Kilobytes(settings.eepSize));
      return finish(result::kFlashError);
    }
    eepData = PaddedCopy(job_.EepData(), settings.eepSize);
    if (uint8_t e = ProgramWithReports(run, status_step::kProgramEep, eepData,
                                       [&chip](uint32_t at, std::span<const uint8_t> piece) {
                                         chip.ProgramData(at, piece);
                                       })) {
      return finish(e);
    }
  }

  if (uint8_t e = run.Step(status_step::kVerifyFlash)) return finish(e);
  // Verification compares only the job's bytes, from the flash start, with what the chip now
  // holds.
  if (!std::equal(mainData.begin(), mainData.end(), chip.MainFlash().begin())) {
    return finish(result::kVerifyError);
  }
  if (programEep) {
    if (uint8_t e = run.Step(status_step::kVerifyEep)) return finish(e);
    if (!std::equal(eepData.begin(), eepData.end(), chip.DataFlash().begin())) {
      return finish(result::kVerifyError);
    }
  }

  // Option bytes are written last and are not read back.
  if (settings.ProgramBmi()) {
    if (uint8_t e = run.Step(status_step::kProgramOption)) return finish(e);
    chip.WriteOptionData(header.optionData);
  }
  return finish(result::kDone);
}

}  // namespace tarvek::sim
