/*
 * Splits a burst of unit output into framed pieces and flags each piece whose frame decodes as a
 * main-flash or data-flash step report with a done count above 0, so the caller can space those
 * reports out in time. END bytes are found by scanning, and only the END-to-END span of each piece
 * is decoded, on a copy.
 */
#include "sim/tool/sent_frames.h"

#include <algorithm>

#include "link/frame.h"
#include "link/little_endian.h"
#include "sim/unit_codes.h"

namespace tarvek::sim::tool {

namespace {

// A frame that fails to decode is never a block report; after decoding, byte 0 is the report code,
// byte 1 the step, and the 16-bit value at offset 3 the done count.
bool ReportsProgrammedBlock(std::span<const uint8_t> frame) {
  std::vector<uint8_t> source(frame.begin(), frame.end());
  std::vector<uint8_t> decoded(frame.size());
  size_t decodedLen = 0;
  size_t sourceLen = source.size();
  if (DecodeFrame(source, decoded, decodedLen, sourceLen) != kFrameOk) return false;
  const uint8_t step = decoded[1];
  return decoded[0] == kStatusReportCode &&
         (step == status_step::kProgramFlash || step == status_step::kProgramEep) &&
         GetU16(decoded, 3) > 0;
}

}  // namespace

std::vector<SentFrame> SplitSentFrames(std::span<const uint8_t> stream) {
  std::vector<SentFrame> frames;
  size_t begin = 0;
  while (begin < stream.size()) {
    const auto from = stream.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto open = std::find(from, stream.end(), kFrameEnd);
    // With no opening END, or no closing END behind it, everything from begin on becomes one last
    // piece that is not marked as a block report.
    const auto close = open == stream.end() ? open : std::find(open + 1, stream.end(), kFrameEnd);
    if (close == stream.end()) {
      frames.push_back(SentFrame{stream.subspan(begin), false});
      break;
    }
    auto end = close + 1;
    // At most kFrameTrailerLength trailer bytes are taken: with a length of 2, end goes from
    // close+1 to close+3 and stops even if more trailer bytes follow, and those begin the next
    // piece.
    while (end != stream.end() && *end == kFrameTrailerByte &&
           static_cast<size_t>(end - close) <= kFrameTrailerLength) {
      ++end;
    }
    // Only the END-to-END frame is decoded, while the piece passed on also carries any leading
    // bytes and the trailer.
    const auto frame = std::span<const uint8_t>(open, close + 1);
    const auto piece = std::span<const uint8_t>(from, end);
    frames.push_back(SentFrame{piece, ReportsProgrammedBlock(frame)});
    begin = static_cast<size_t>(end - stream.begin());
  }
  return frames;
}

}  // namespace tarvek::sim::tool
