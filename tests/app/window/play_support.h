#pragma once

// What the operator plays share: the job, the log lines they look for, and what they read of the
// window, the station and the simulated chips.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/str_printf.h"
#include "sim/sim_chip.h"
#include "station/station.h"
#include "tests/sim/sim_process.h"

namespace tarvek::testing::play {

constexpr const char* kChip = "XMC1404-F064X0064";
constexpr uint32_t kFlashStart = 0x10001000;
constexpr uint32_t kJobSize = 8192;
constexpr int kUnits = 3;
// Only stops a broken run from hanging the play; nothing is timed.
constexpr int kGuardMs = 30000;

inline const QString kAutoStart = QStringLiteral("开始自动编程，执行芯片查空......");
inline const QString kAutoSuccess = QStringLiteral("编程操作成功！");
inline const QString kTimedOut = QStringLiteral("命令执行操作超时！");

inline QString UnitLine(int unit, const QString& text) {
  return QStringLiteral("> 00:00:00 C%1 : %2").arg(unit + 1).arg(text);
}

inline std::string DigestLine(int unit, std::span<const uint8_t> bytes) {
  return StrPrintf("chip %d: %zu %016llx", unit + 1, bytes.size(),
                   static_cast<unsigned long long>(sim::ContentDigest(bytes)));
}

inline std::vector<uint8_t> LoadedJob(Station& station) {
  const StationState& state = station.State();
  const auto& image = state.images->FlashImage;
  const auto first = image.begin() + state.chip.FlashImageOffset;
  return {first, first + state.chip.MainFlashSize};
}

// The first line the window showed that the production log file at `logPath` lacks; empty when
// it holds them all.
inline QString LineMissingFromLog(const QStringList& shown, const std::string& logPath) {
  std::ifstream in(logPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string logged = text.str();
  for (const QString& line : shown) {
    if (!line.isEmpty() && logged.find(line.toStdString()) == std::string::npos) return line;
  }
  return {};
}

// What the simulated chip in `unit`'s socket holds, as the simulator prints it (see DigestLine).
inline std::string ChipLine(sim::testing::SimProcess& sim, int unit) {
  sim.WriteInput(StrPrintf("chip %d\n", unit + 1));
  return sim.ReadLineStartingWith(StrPrintf("chip %d:", unit + 1));
}

}  // namespace tarvek::testing::play
