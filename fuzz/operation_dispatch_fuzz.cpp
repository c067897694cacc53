// A hostile unit answering an operation in progress. The first bytes choose the unit, the step
// that is running (its starter runs, so block counters and gauges are as in a real operation) and
// the job flags; the rest is a list of receive events: raw bytes, well-formed packets with a
// correct check word (so that the handlers behind the check are reached), status reports and
// supervision ticks. Every frame goes through OnReceive into the reply dispatcher, as from a port.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/checksums.h"
#include "core/chip_selection.h"
#include "core/quiet_operator.h"
#include "link/firmware_upgrade.h"
#include "link/frame.h"
#include "link/receive_path.h"
#include "link/reply_dispatch.h"
#include "link/starters.h"
#include "link/supervision.h"
#include "link/unit_states.h"
#include "station/station_state.h"
#include "tests/support/firmware_file_writer.h"

namespace {

using namespace tarvek;

class HostileOperator : public QuietOperator {
 public:
  // Goes on past mismatches now and then, so long compares run too.
  VerifyMismatchAnswer AskVerifyMismatch(std::string_view) override {
    return (++asked_ % 3) != 0 ? VerifyMismatchAnswer::Yes : VerifyMismatchAnswer::Abort;
  }

 private:
  unsigned asked_ = 0;
};

// The station's state, with the link's Send swallowing every frame.
struct Host : StationState {
  Host() {
    if (SelectCatalogueChip(chip, *images, "XMC1404-F064X0064")) std::abort();
    link->UnitCount = kMaxUnits;
    link->Send = [](int, std::span<const uint8_t>) { return true; };
    testing::FirmwareFileContent content;
    content.payload = testing::DummyFirmwarePayload(4000);
    LoadFirmwareBytes(firmware, testing::FirmwareFile(content));
    if (!firmware.FirmwareFilePresent) std::abort();
  }
  OperationContext Ctx() { return Context(random, op); }

  StdRandomSource random{1};
  HostileOperator op;
};

void Start(const OperationContext& ctx, uint8_t choice, int unit) {
  switch (choice % 20) {
    case 0:
      return StartDownload(ctx, unit);
    case 1:
      return StartDriverDownload(ctx, unit);
    case 2:
      return StartFlashDownload(ctx, unit);
    case 3:
      return StartEepDownload(ctx, unit);
    case 4:
      return StartAutoProgram(ctx, unit);
    case 5:
      return StartBlankCheck(ctx, unit);
    case 6:
      return StartErase(ctx, "erase", unit);
    case 7:
      return StartProgFlash(ctx, unit);
    case 8:
      return StartProgEep(ctx, unit);
    case 9:
      return StartWriteBmi(ctx, unit);
    case 10:
      return StartVerifyFlash(ctx, unit);
    case 11:
      return StartVerifyEep(ctx, unit);
    case 12:
      return StartReadFlash(ctx, unit);
    case 13:
      return StartReadEep(ctx, unit);
    case 14:
      return StartReadChecksum(ctx, unit);
    case 15:
      return StartReadBmi(ctx, unit);
    case 16:
      return StartReadChipInfo(ctx);
    case 17:
      return StartReadAddress(ctx);
    case 18:
      return StartVerifyChecksum(ctx, unit);
    default:
      return StartFirmwareUpgrade(ctx, unit);
  }
}

// A packet of `body` (header and payload as given, length field set to the payload) with its
// check word, framed.
std::vector<uint8_t> FramedPacket(const uint8_t* body, size_t n) {
  std::vector<uint8_t> packet(std::max<size_t>(n, kFrameHeaderSize) + kCheckWordSize, 0);
  std::copy(body, body + n, packet.begin());
  const size_t payload = packet.size() - kFrameHeaderSize - kCheckWordSize;
  packet[kPacketLengthOffset] = static_cast<uint8_t>(payload & 0xFF);
  packet[kPacketLengthOffset + 1] = static_cast<uint8_t>(payload >> 8);
  if (SealPacket(packet) == 0) return {};
  std::vector<uint8_t> frame(2 * packet.size() + kFrameOverhead);
  frame.resize(EncodeFrame(packet, frame, packet.size()));
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  if (size < 3) return 0;
  const int unit = data[0] % kMaxUnits;
  const uint8_t flags = data[2];

  host.units = OperationState{};
  for (int u = 0; u < kMaxUnits; ++u) {
    ResetReceiveBuffer(*host.link, u);
    host.link->UnitState[u] = kUnitIdle;
    host.link->UnitConnected[u] = 1;
  }
  host.link->UnitConnected[unit] = (flags & 0x01) ? 0 : 1;
  host.units.UnitAutoSeq[unit] = (flags & 0x02) ? 1 : 0;
  host.units.UnitVerifyChecksum[unit] = (data[1] & 0x80) ? 1 : 0;
  host.job.ProgramEep = (flags & 0x04) ? 1 : 0;
  host.job.ProgramBmi = (flags & 0x08) ? 1 : 0;
  host.chip.NeedFlashDriver = (flags & 0x10) != 0;
  host.units.DownloadOnly = (flags & 0x20) != 0;
  host.chip.EepSize = (flags & 0x40) ? 0x1800 : 0;
  host.images->PrgDataSize = (flags & 0x80) ? 0x5000 : 0x10000;
  host.job.ReadLen = static_cast<uint16_t>(data[1] * 33);

  const OperationContext ctx = host.Ctx();
  ReplyDispatcher dispatcher(ctx);
  Start(ctx, data[1], unit);

  size_t at = 3;
  while (at < size) {
    const uint8_t op = data[at++];
    const size_t n = std::min<size_t>(size - at, (op >> 2) + 1u);
    std::vector<uint8_t> bytes;
    switch (op & 3u) {
      case 0:  // raw bytes
        bytes.assign(data + at, data + at + n);
        at += n;
        break;
      case 1:  // a packet with a good check word, the payload stretched to a data block
        bytes = FramedPacket(data + at, n);
        at += n;
        if ((op & 0x80) != 0 && !bytes.empty()) {
          std::vector<uint8_t> body(data + at - n, data + at);
          body.resize(kFrameHeaderSize + kDataBlockSize, static_cast<uint8_t>(op));
          bytes = FramedPacket(body.data(), body.size());
        }
        break;
      case 2:  // supervision ticks
        for (size_t t = 0; t < n * 8; ++t) SuperviseUnits(ctx);
        break;
      default:  // a new operation on the same unit
        Start(ctx, static_cast<uint8_t>(op >> 2), unit);
        break;
    }
    // Receive events of any size, at most what the serial component hands over at once.
    for (size_t from = 0; from < bytes.size(); from += kMaxReceiveChunk) {
      const size_t len = std::min(kMaxReceiveChunk, bytes.size() - from);
      OnReceive(*host.link, unit, std::span<const uint8_t>(bytes).subspan(from, len), dispatcher);
      if (host.link->RxRawCount[unit] > kRxRawBufSize) std::abort();
    }
  }
  return 0;
}
