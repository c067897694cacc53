#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvek::sim::tool {

// One framed packet out of what a unit sent at once, with its trailer (and any bytes in front of
// it), and whether it is the report of a 4 KB block that an off-line run has just programmed
// (a main-flash or data-flash step report with a done count above 0).
struct SentFrame {
  std::span<const uint8_t> bytes;
  bool programmedBlock = false;
};

// Cuts a unit's output into its frames: each runs from its opening END through its closing END
// and the trailer bytes behind it; bytes in front of a frame go with it, and bytes behind the
// last complete frame make a piece of their own.
std::vector<SentFrame> SplitSentFrames(std::span<const uint8_t> stream);

}  // namespace tarvek::sim::tool
