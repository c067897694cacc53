#include <algorithm>

#include "core/str_printf.h"
#include "station/serial_numbers.h"
#include "station/station.h"

// The serial-number ledger's part in a run: the numbers the units are about to program are
// entered before any of them starts, and a run that would give a number twice does not start.

namespace tarvek {

namespace {

constexpr uint8_t kSnFunctionOn = 0x01;

}  // namespace

bool Station::ClaimSerialNumbers(UnitCommand command, OnlineSerialNumbers* online,
                                 bool everyListedUnit) {
  const bool onlineOn = online && online->On();
  const bool offline = command == UnitCommand::Download && (state_.job.SnFlags & kSnFunctionOn);
  if (!onlineOn && !offline) return true;
  if (!store_) {
    if (recordsError_.empty()) return true;
    watch_.ShowError(
        StrPrintf("序列号未能记入序列号记录，操作未执行！(%s)", recordsError_.c_str()));
    return false;
  }

  SerialClaim claim;
  claim.station = stationName_;
  claim.job = CurrentJob();
  claim.time = IsoTime(setup_.clock.Now());
  claim.kind = onlineOn ? "on-line" : "off-line";
  claim.snAddress = onlineOn ? online->Address() : state_.job.SnAddr;
  const int count = std::min(state_.link->UnitCount, kMaxUnits);
  // The units the command will start, as StartOnIdleUnits picks them. On-line, the k-th of them
  // programs first + k x SnStep; off-line, the unit on port i starts at first + i x SnStep and
  // counts on by the 16-bit stride its job header carries.
  const uint64_t step = onlineOn ? online->Step() : state_.job.SnStep;
  const auto offlineStride =
      static_cast<uint16_t>(state_.job.SnStep * static_cast<uint16_t>(state_.link->UnitCount));
  claim.shape.align = step;
  uint64_t started = 0;
  for (int unit = 0; unit < count; ++unit) {
    const bool starts = state_.link->UnitConnected[unit] && !state_.units.UnitBusy[unit];
    if (!starts && !everyListedUnit) continue;
    if (onlineOn) {
      claim.shape.units.push_back({unit, started * step, 0, uint64_t{1}});
    } else {
      claim.shape.units.push_back({unit, static_cast<uint64_t>(unit) * step, offlineStride, {}});
    }
    ++started;
  }
  if (claim.shape.units.empty()) return true;

  const uint64_t asked = onlineOn ? online->First() : state_.job.SnValue;
  uint64_t first = asked;
  // Another station may take the next free numbers between the answer and the new claim.
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    claim.first = first;
    std::optional<SerialConflict> conflict;
    try {
      conflict = store_->HandOut(claim);
    } catch (const RecordStoreError& error) {
      watch_.ShowError(StrPrintf("序列号未能记入序列号记录，操作未执行！(%s)", error.what()));
      return false;
    }
    if (!conflict) break;
    if (conflict->noneFree) {
      watch_.ShowMessage(StrPrintf(
          "序列号记录中已有作业\"%s\"从0x%08x起的号码，其后没有可用的序列号，操作未执行！",
          claim.job.name.c_str(), static_cast<uint32_t>(first)));
      return false;
    }
    const auto next = static_cast<uint32_t>(conflict->nextFree);
    if (!watch_.AskContinueSerialNumbers(StrPrintf(
            "序列号记录中已有作业\"%s\"从0x%08x起的号码。是否从下一个可用序列号0x%08x(%u)继续？",
            claim.job.name.c_str(), static_cast<uint32_t>(first), next, next))) {
      return false;
    }
    first = next;
    if (round + 1 == kRounds) return false;
  }
  if (first == asked) return true;
  const auto value = static_cast<uint32_t>(first);
  if (onlineOn) {
    online->ContinueFrom(value);
  } else {
    state_.job.SnValue = value;
  }
  state_.controls.snValueText = SerialNumberText(value, state_.controls.decimalSerial);
  watch_.ShowSerialNumber(state_.controls.snValueText);
  return true;
}

}  // namespace tarvek
