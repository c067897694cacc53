/*
 * Builds the faults a simulated unit should show and decides, command by command, which of them
 * fire. Each Fault factory sets the kind, the trigger and only the fields its kind uses. FaultPlan
 * keeps the added faults with a match count per fault, which Fire advances. Off-line step faults
 * sit in a separate list that OfflineFaultsAt filters by step and chip, without counting.
 */
#include "sim/fault_plan.h"

#include <utility>

namespace tarvek::sim {

namespace {

Fault Make(FaultKind kind, FaultTrigger when) {
  Fault f;
  f.kind = kind;
  f.when = when;
  return f;
}

}  // namespace

Fault Fault::ErrorCode(FaultTrigger when, uint8_t code) {
  Fault f = Make(FaultKind::kErrorCode, when);
  f.errorCode = code;
  return f;
}

Fault Fault::BadCheckWord(FaultTrigger when) {
  return Make(FaultKind::kBadCheckWord, when);
}

Fault Fault::DropReply(FaultTrigger when) {
  return Make(FaultKind::kDropReply, when);
}

Fault Fault::DelayReply(FaultTrigger when, uint32_t ticks) {
  Fault f = Make(FaultKind::kDelayReply, when);
  f.delayTicks = ticks;
  return f;
}

Fault Fault::GarbageBefore(FaultTrigger when, std::vector<uint8_t> bytes) {
  Fault f = Make(FaultKind::kGarbageBefore, when);
  f.garbage = std::move(bytes);
  return f;
}

Fault Fault::GarbageInside(FaultTrigger when, std::vector<uint8_t> bytes, size_t offset) {
  Fault f = Make(FaultKind::kGarbageInside, when);
  f.garbage = std::move(bytes);
  f.garbageOffset = offset;
  return f;
}

Fault Fault::Chatter(FaultTrigger when, uint32_t periodTicks) {
  Fault fault = Make(FaultKind::kChatter, when);
  // A period of 0 is raised to 1 tick, so a chattering unit never has a zero report interval.
  fault.delayTicks = periodTicks == 0 ? 1 : periodTicks;
  return fault;
}

Fault Fault::Vanish(FaultTrigger when) {
  return Make(FaultKind::kVanish, when);
}

Fault Fault::Ignore(FaultTrigger when) {
  return Make(FaultKind::kIgnore, when);
}

void FaultPlan::Add(Fault fault) {
  armed_.push_back(Armed{std::move(fault)});
}

void FaultPlan::AddOffline(OfflineFault fault) {
  offline_.push_back(fault);
}

void FaultPlan::Clear() {
  armed_.clear();
  offline_.clear();
}

std::vector<Fault> FaultPlan::Fire(uint8_t command, uint16_t param, bool offline) {
  std::vector<Fault> fired;
  for (Armed& armed : armed_) {
    const FaultTrigger& when = armed.fault.when;
    // Faults marked inOffline are skipped outside off-line mode; unmarked faults match in either
    // mode.
    if (when.inOffline && !offline) continue;
    if (when.command && *when.command != command) continue;
    if (when.param && *when.param != param) continue;
    // The count grows on every match, fired or not. With occurrence 3 the fault fires on the third
    // match only and never again, while occurrence 0 fires on each match.
    ++armed.matches;
    if (when.occurrence == 0 || armed.matches == when.occurrence) fired.push_back(armed.fault);
  }
  return fired;
}

std::vector<OfflineFault> FaultPlan::OfflineFaultsAt(uint8_t step, uint32_t chip) const {
  std::vector<OfflineFault> hits;
  for (const OfflineFault& f : offline_) {
    // A fault with chip 0 hits this step on every chip.
    if (f.step == step && (f.chip == 0 || f.chip == chip)) hits.push_back(f);
  }
  return hits;
}

}  // namespace tarvek::sim
