#pragma once

#include <algorithm>
#include <cstdint>

#include "core/operator.h"
#include "core/unit_outcome.h"
#include "link/unit_link.h"

namespace tarvek {

// A unit's progress bar as plain state. Like the widget it stands for, it never shows more than
// its maximum nor less than 0: progress is kept inside 0..maximum whenever either changes.
struct UnitGauge {
  int progress = 0;
  int maximum = 100;
  GaugeColour colour = GaugeColour::Blue;

  void SetMaximum(int value) {
    maximum = std::max(value, 0);
    progress = std::clamp(progress, 0, maximum);
  }
  void SetProgress(int value) { progress = std::clamp(value, 0, maximum); }
};

// The operation side of the ten units (the link side, with UnitState, UnitConnected and
// UnitTimeout, is UnitLink), plus the run's counters. One owner holds it next to its UnitLink.
struct OperationState {
  // An operation runs on the unit: set by BeginUnitOp, cleared by EndUnitOp.
  PerUnit<uint8_t> UnitBusy{};
  // The unit runs the auto-program sequence: its handlers chain the next step instead of ending.
  PerUnit<uint8_t> UnitAutoSeq{};
  // The unit's verify compares the chip's own checksums over the programmed range with the image's
  // instead of reading every block back. Set by the caller for each unit it starts.
  PerUnit<uint8_t> UnitVerifyChecksum{};
  // The supervision tick advances the unit's gauge by one.
  PerUnit<uint8_t> UnitGaugeAuto{};
  // The unit waits for the operator's answer to a question of its handler (a verify mismatch):
  // its time-out stands still and its received bytes are held until the answer.
  PerUnit<uint8_t> UnitAsking{};
  // A firmware upgrade runs on the unit; stays set after a failed one.
  PerUnit<uint8_t> UnitUpgrading{};
  // The unit's upgrade ended well and it has not answered a search since: it restarts into its
  // new firmware, and the search asks it again until it answers.
  PerUnit<uint8_t> UnitUpgraded{};
  // Transfer position and length in 1024-byte blocks.
  PerUnit<uint16_t> UnitBlock{};
  PerUnit<uint16_t> UnitBlockTotal{};
  // Good and failed chips reported by the unit's off-line status reports.
  PerUnit<int32_t> UnitOkCount{};
  PerUnit<int32_t> UnitNgCount{};
  PerUnit<UnitGauge> Gauge{};
  // How the unit's part in the last command stands (see SetOutcome).
  PerUnit<UnitOutcome> Outcome{};

  int32_t TotalOkCount = 0;
  int32_t TotalNgCount = 0;
  // Units that answered the search as valid programmers.
  uint8_t FoundCount = 0;
  // Units whose job download succeeded in this run, each counted once however often it downloads.
  uint8_t DownloadDoneCount = 0;
  PerUnit<uint8_t> UnitDownloadDone{};
  // A download-only run: a finished download does not switch the unit to off-line programming.
  bool DownloadOnly = false;
  // Set when any firmware upgrade starts; the window searches again once all have finished.
  bool RescanAfterUpgrade = false;
};

}  // namespace tarvek
