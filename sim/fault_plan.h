#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvek::sim {

// Which received command a fault fires on. Block commands carry their block number (1 KB units)
// in the param, the generic operation command its operation code.
struct FaultTrigger {
  std::optional<uint8_t>
      command;  // command code (command::kSearchProbe for the probe); any if unset
  std::optional<uint16_t> param{};  // any if unset
  uint32_t occurrence = 1;          // fires on the nth matching command, from 1; 0 = on every one
  bool inOffline = false;           // only commands that arrive while the unit is in off-line mode
};

enum class FaultKind {
  kErrorCode,      // the command is not carried out; a short reply carries `errorCode`
  kBadCheckWord,   // the reply's last two bytes (its check word) are inverted
  kDropReply,      // the command is carried out, its reply is lost
  kDelayReply,     // the reply leaves `delayTicks` host ticks later
  kGarbageBefore,  // `garbage` goes out before the reply's frame
  kGarbageInside,  // `garbage` is inserted into the framed reply at `garbageOffset`
  kVanish,         // the unit answers nothing from this command on, this one included
  kIgnore,         // the command is neither carried out nor answered; an off-line run goes on
  kChatter,        // as kVanish, but a good chip's status report goes out every `delayTicks`
                   // ticks (a unit that fell back into its off-line loop)
};

struct Fault {
  FaultKind kind = FaultKind::kErrorCode;
  FaultTrigger when;
  uint8_t errorCode = 0;
  uint32_t delayTicks = 0;
  std::vector<uint8_t> garbage{};
  size_t garbageOffset = 1;  // 1 = right after the opening END

  static Fault ErrorCode(FaultTrigger when, uint8_t code);
  static Fault BadCheckWord(FaultTrigger when);
  static Fault DropReply(FaultTrigger when);
  static Fault DelayReply(FaultTrigger when, uint32_t ticks);
  static Fault GarbageBefore(FaultTrigger when, std::vector<uint8_t> bytes);
  static Fault GarbageInside(FaultTrigger when, std::vector<uint8_t> bytes, size_t offset);
  static Fault Vanish(FaultTrigger when);
  static Fault Ignore(FaultTrigger when);
  static Fault Chatter(FaultTrigger when, uint32_t periodTicks);
};

// A fault of the unit's off-line run: when chip number `chip` (counted from 1 since off-line mode
// started; 0 = every chip) reaches step `step` (a status-report step code), the step fails with
// `errorCode`, or, with `badBalance`, that step's report goes out with a wrong balance byte.
struct OfflineFault {
  uint8_t step = 0;
  uint32_t chip = 0;
  uint8_t errorCode = 0;
  bool badBalance = false;
};

// The faults configured for one unit. Each fault counts its own matches, so the occurrence of
// one does not depend on the others.
class FaultPlan {
 public:
  void Add(Fault fault);
  void AddOffline(OfflineFault fault);
  void Clear();

  // The faults that fire on a received command, in the order they were added; `offline` tells
  // whether the unit is in off-line mode.
  std::vector<Fault> Fire(uint8_t command, uint16_t param, bool offline = false);
  // The off-line faults of a step of a chip's run.
  std::vector<OfflineFault> OfflineFaultsAt(uint8_t step, uint32_t chip) const;

 private:
  struct Armed {
    Fault fault;
    uint32_t matches = 0;
  };
  std::vector<Armed> armed_;
  std::vector<OfflineFault> offline_;
};

}  // namespace tarvek::sim
