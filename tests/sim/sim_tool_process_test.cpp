/*
 * Runs the tarvek-unit-sim executable as a child through SimProcess and talks to its ports with
 * PortClient, the way a host does. HostLink puts the real link layer on one port: its command
 * builders send through the port, and what comes back passes through OnReceive, DecodeFrame and
 * CheckReply, so each reply gets the same status the host would see. Silence is proved through the
 * simulator's own traffic counters once a frame has been taken, not by waiting. The tests cover
 * the ports and connection file, identities, restarts after a firmware finish, clean exits, a full
 * on-line conversation, per-unit options and faults, and off-line status reports.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/checksums.h"
#include "core/chip_selection.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/link_context.h"
#include "link/receive_path.h"
#include "tests/sim/sim_process.h"
#include "tests/support/temp_dir.h"

// tarvek-unit-sim as a host meets it: a child process, its ports opened as serial ports.
namespace tarvek::sim::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Build = std::function<bool(const LinkContext&)>;

// The host side always uses link slot 0 for the one unit it talks to, whatever that unit's number
// in the simulator.
constexpr int kPort = 0;

// A process ended by a signal fails WIFEXITED, so only a normal exit with code 0 counts.
bool ExitedCleanly(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// When the reply does not decode to exactly one frame, the frame count is returned instead, so the
// failing comparison shows what came.
std::string IdentityOf(PortClient& port) {
  port.Write(kSearchProbeFrame);
  const auto frames = DecodeFrames(port.ReadFrames(1));
  return frames.size() == 1 ? IdentityText(frames[0])
                            : "(" + std::to_string(frames.size()) + " frames)";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each '\n', and a last line without one is still kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The host's side of one unit: the link's command builders and receive path on the unit's port.
class HostLink : public FrameConsumer {
 public:
  struct Reply {
    Bytes raw;           // everything the port delivered
    Bytes packet;        // the decoded reply
    uint8_t status = 0;  // CheckReply's verdict, or 0x20 for a frame that does not decode
  };

  explicit HostLink(const std::string& device) : port_(device) {
    // A catalogue chip is selected so that builders which read the chip descriptor (ProgramBlock
    // uses FlashImageOffset) have one. Slot kPort is marked as the only connected unit. Send hands
    // every frame to the port and reports success unconditionally.
    SelectCatalogueChip(chip_, *images_, "XMC1100-T016F0064");
    link_->UnitCount = 1;
    link_->UnitConnected[kPort] = 1;
    link_->Send = [this](int, std::span<const uint8_t> frame) {
      port_.Write(frame);
      return true;
    };
  }

  const ChipDescriptor& Chip() const { return chip_; }
  MemoryImages& Images() { return *images_; }
  JobSettings& Job() { return job_; }

  // Sends what `build` builds and returns the reply; nothing when none came before the hang guard.
  std::optional<Reply> Exchange(const Build& build) {
    // Cleared first, so that only replies to this command are looked at.
    replies_.clear();
    if (!build(ctx_)) ADD_FAILURE() << "the builder refused the command";
    // Exactly one frame is read. Any bytes behind it stay in the PortClient for its next read.
    Bytes raw = port_.ReadFrames(1);
    // The receive path calls DispatchReply or HandleSearchReply for each complete frame in `raw`,
    // which fills replies_.
    OnReceive(*link_, kPort, raw, *this);
    // Empty when ReadFrames ended at the hang guard before a frame the receive path passed on.
    if (replies_.empty()) return std::nullopt;
    replies_.front().raw = std::move(raw);
    return replies_.front();
  }

  // Sends what `build` builds and tells whether unit `unit` of `sim` sent nothing for it: once the
  // simulator has the frame, its count of the bytes the unit sent has not moved and no delayed
  // reply is held.
  bool Unanswered(const Build& build, SimProcess& sim, int unit) {
    // Only the count of frames taken so far is needed, so that the wait below ends exactly when
    // this command has been taken.
    const UnitTraffic before = sim.Traffic(unit);
    if (!build(ctx_)) ADD_FAILURE() << "the builder refused the command";
    const UnitTraffic after = sim.TrafficOnceTaken(unit, before.taken + 1);
    // Checking `held` matters for delay faults: a reply held back has not been sent yet, but it is
    // not silence.
    return after.sent == before.sent && !after.held;
  }

  PortClient& Port() { return port_; }
  const LinkContext& Context() const { return ctx_; }

  void DispatchReply(int port, size_t frameLen) override {
    Reply reply;
    auto& record = link_->CmdRecord[port];
    size_t decodedLen = 0;
    // The status starts as DecodeFrame's result, and only a frame that decodes is then judged by
    // CheckReply.
    reply.status = DecodeFrame(link_->RxFrameBuf[port], record, decodedLen, frameLen);
    if (reply.status == kFrameOk) reply.status = CheckReply(record, decodedLen);
    // The decoded bytes are kept even when the check fails, so the tests can still look at the
    // reply's first byte.
    reply.packet.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(decodedLen));
    replies_.push_back(std::move(reply));
  }
  // Probe replies are handled like any other reply, so they also land in replies_.
  void HandleSearchReply(int port, size_t frameLen) override { DispatchReply(port, frameLen); }

 private:
  PortClient port_;
  std::unique_ptr<UnitLink> link_ = std::make_unique<UnitLink>();
  ChipDescriptor chip_;
  std::unique_ptr<MemoryImages> images_ = std::make_unique<MemoryImages>();
  JobSettings job_;
  FlashDriver driver_;
  // A fixed seed, so the source gives the same sequence on every run.
  StdRandomSource random_{7};
  // Declared after every member it refers to, so all of them are built before the context binds to
  // them. Moving this line up would bind it to members not yet constructed.
  LinkContext ctx_{*link_, chip_, *images_, job_, driver_, random_};
  std::vector<Reply> replies_;
};

// A builder for an operation command whose param is the operation code.
Build Operation(uint16_t operation) {
  return [operation](const LinkContext& ctx) {
    return SendOperation(ctx, kCmdOperation, operation, kPort);
  };
}

// Programs `block` from the flash image, starting at the chip's image offset.
Build ProgramBlock(uint16_t block) {
  return [block](const LinkContext& ctx) {
    return SendProgFlash(ctx, block, ctx.chip.FlashImageOffset, kPort);
  };
}

// A read-flash command with the block number as its param.
Build ReadBlock(uint16_t block) {
  return
      [block](const LinkContext& ctx) { return SendOperation(ctx, kCmdReadFlash, block, kPort); };
}

// ---- the ports and the connection file --------------------------------------------------------

TEST(SimTool, TenUnitsAnswerTheProbeAndAreListedInTheConnectionFile) {
  // Gives the simulator its own config directory, where it writes ConfigZpg.ini.
  tarvek::testing::TempDir dir;
  SimProcess sim({"--units", "10", "--config-dir", dir.path().string()});
  const auto& paths = sim.DevicePaths();
  ASSERT_EQ(paths.size(), 10u);

  // The expected file below its first line: the section, the unit count, then DEVk=path for each
  // unit, counted from 1.
  std::vector<std::string> expected{"[Connection]", "TOTDEV=10"};
  for (size_t k = 0; k < paths.size(); ++k) {
    EXPECT_TRUE(paths[k].starts_with("/dev/pts/")) << paths[k];
    expected.push_back("DEV" + std::to_string(k + 1) + "=" + paths[k]);
  }
  auto lines = Lines(dir.Read("ConfigZpg.ini"));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front(), "[Connection]");  // the host never reads the first line
  lines.erase(lines.begin());
  EXPECT_EQ(lines, expected);

  // Every one of the ten ports must answer the probe with the default identity.
  for (const auto& path : paths) {
    PortClient port(path);
    EXPECT_EQ(IdentityOf(port), "TarvekIFN V1.0") << path;
  }
}

TEST(SimTool, EachUnitIdentifiesAsItsOptionsSay) {
  SimProcess sim({"--units", "3", "--version", "2:V2.5", "--generic=3"});
  // --version changes only the version part of the text, while --generic changes the name part.
  const std::string expected[] = {"TarvekIFN V1.0", "TarvekIFN V2.5", "TarvekXXX-XX V1.0"};
  ASSERT_EQ(sim.DevicePaths().size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    PortClient port(sim.DevicePaths()[k]);
    EXPECT_EQ(IdentityOf(port), expected[k]) << "unit " << k + 1;
  }
}

// A unit whose identification ends right after its text: the decoded reply is the 28 bytes before
// the text and the text, nothing behind it.
TEST(SimTool, ABareIdentificationHasNoByteBehindItsText) {
  SimProcess sim({"--units", "2", "--bare-identity=2"});
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("unit " + std::to_string(k + 1));
    PortClient port(sim.DevicePaths().at(k));
    port.Write(kSearchProbeFrame);
    const auto frames = DecodeFrames(port.ReadFrames(1));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(IdentityText(frames[0]), "TarvekIFN V1.0");
    // 28 header bytes and the 14 characters of "TarvekIFN V1.0". Unit 1 is not bare and has one
    // byte more behind its text.
    EXPECT_EQ(frames[0].size(), 28u + 14u + (k == 0 ? 1u : 0u));
  }
}

// The firmware-finish command as the host sends it: BD 00 52 53 00 00, length 2, payload 00 00,
// Chk16 of those ten bytes.
Bytes FirmwareFinishFrame() {
  // The check word bytes at 10 and 11 start as zero and are filled in below, low byte first.
  Bytes packet{0xBD, 0x00, 0x52, 0x53, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
  const uint16_t check = Chk16(packet, 0, 9);
  packet[10] = static_cast<uint8_t>(check);
  packet[11] = static_cast<uint8_t>(check >> 8);
  // Twice the packet plus the overhead leaves room even if every byte needs escaping. The buffer
  // is then cut to the length that EncodeFrame returns.
  Bytes frame(2 * packet.size() + kFrameOverhead);
  frame.resize(EncodeFrame(packet, frame, packet.size()));
  return frame;
}

// After the finish a restarting unit stays silent, then answers as the new firmware.
TEST(SimTool, AUnitRestartsAfterTheFirmwareFinish) {
  // One unit that restarts 3000 ms after the firmware finish and comes back reporting V1.1.
  SimProcess sim({"--upgrade-version", "V1.1", "--restart-ms", "3000"});
  PortClient port(sim.DevicePaths().at(0));
  EXPECT_EQ(IdentityOf(port), "TarvekIFN V1.0");
  const UnitTraffic before = sim.Traffic(1);
  port.Write(FirmwareFinishFrame());
  port.Write(kSearchProbeFrame);
  // Neither the finish nor the probe that follows it is answered.
  const UnitTraffic after = sim.TrafficOnceTaken(1, before.taken + 2);
  EXPECT_EQ(after.sent, before.sent);
  EXPECT_FALSE(after.held);

  // A probe that arrives while the unit is deaf is lost: ask until it answers.
  std::vector<Bytes> frames;
  // Probes are repeated in 100 ms windows, and the hang guard bounds the loop if the unit never
  // comes back.
  const auto guard = std::chrono::steady_clock::now() + kHangGuard;
  while (frames.empty() && std::chrono::steady_clock::now() < guard) {
    port.Write(kSearchProbeFrame);
    frames = DecodeFrames(port.ReadFor(std::chrono::milliseconds(100)));
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(IdentityText(frames[0]), "TarvekIFN V1.1");
}

// Each way of ending must give exit status 0.
TEST(SimTool, EveryWayToEndExitsCleanlyWithTenUnitsInUse) {
  struct Case {
    std::string name;
    std::vector<std::string> extraArgs;
    int signal;
    std::string input;
  };
  const Case cases[] = {
      {"SIGTERM", {}, SIGTERM, ""},
      {"SIGINT", {"--line-rate"}, SIGINT, ""},
      {"quit", {}, 0, "quit\n"},
      {"--exit-after", {"--exit-after", "1"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--units", "10"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    SimProcess sim(args);
    std::vector<std::unique_ptr<PortClient>> ports;
    // A probe goes to every port, so all ten units are open and busy when the process is told to
    // end.
    for (const auto& path : sim.DevicePaths()) {
      ports.push_back(std::make_unique<PortClient>(path));
      ports.back()->Write(kSearchProbeFrame);
    }
    if (!c.input.empty()) sim.WriteInput(c.input);
    // For the quit and --exit-after cases, signal 0 means that nothing is sent and the process
    // ends by itself.
    EXPECT_TRUE(ExitedCleanly(sim.WaitForExit(c.signal)));
  }
}

// ---- the link through the terminal ------------------------------------------------------------

class SimToolLink : public ::testing::TestWithParam<std::vector<std::string>> {};

// A whole on-line conversation with commands from the link's builders, data checked on the way
// back; with the line emulated the same bytes must arrive, only later.
TEST_P(SimToolLink, ProgramsAndReadsBackThroughTheLinkLayer) {
  // The parameter is the simulator's extra arguments: none, or --line-rate.
  SimProcess sim(GetParam());
  HostLink host(sim.DevicePaths().at(0));
  const size_t imageAt = host.Chip().FlashImageOffset;
  auto& image = host.Images().FlashImage;
  // Because 7 is odd, i*7 mod 256 takes every byte value once in each run of 256 i, and i >> 8
  // shifts the pattern in every next run. A block of 256 bytes or more therefore holds every
  // value.
  for (size_t i = 0; i < kDataBlockSize; ++i) {
    image[imageAt + i] = static_cast<uint8_t>(i * 7 + (i >> 8));  // C0 and DB included
  }

  struct Step {
    std::string name;
    Build build;
    uint8_t code;
    uint8_t status;
  };
  // The reply's first byte echoes the command code. A blank check after programming must report
  // 0x15 instead of 0x00.
  const Step steps[] = {
      {"erase", Operation(kOpErase), kCmdOperation, 0x00},
      {"blank check", Operation(kOpBlankCheck), kCmdOperation, 0x00},
      {"program block 0", ProgramBlock(0), kCmdProgFlash, 0x00},
      {"blank check after", Operation(kOpBlankCheck), kCmdOperation, 0x15},
      {"read block 0", ReadBlock(0), kCmdReadFlash, 0x00},
  };
  std::optional<HostLink::Reply> reply;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    reply = host.Exchange(step.build);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->packet.at(0), step.code);
    EXPECT_EQ(reply->status, step.status);
  }
  // The payload lies between the packet header and the trailing check word, and it must be exactly
  // one block equal to what was programmed.
  const Bytes readBack(reply->packet.begin() + kPacketPayloadOffset,
                       reply->packet.end() - kCheckWordSize);
  EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), image.begin() + imageAt,
                         image.begin() + imageAt + kDataBlockSize));
  EXPECT_EQ(readBack.size(), kDataBlockSize);
}

// The naming lambda gives the two runs the readable suffixes AtOnce and LineRate.
INSTANTIATE_TEST_SUITE_P(Modes, SimToolLink,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--line-rate"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& mode) {
                           return mode.param.empty() ? std::string("AtOnce")
                                                     : std::string("LineRate");
                         });

// ---- unit options and faults ------------------------------------------------------------------

TEST(SimTool, UnitOptionsAndFaultsTakeEffect) {
  struct Case {
    std::vector<std::string> args;
    int unit;  // counted from 1
    Build command;
    std::optional<uint8_t> status;  // unset: no reply at all
    Bytes rawStart{};               // what the port must deliver first, when given
  };
  // An error-code fault tied to erase must leave a blank check untouched. Garbage before the frame
  // still arrives first (01 02, then the frame's C0), yet the reply decodes with status 0x00.
  // "ignore" with in-offline does not affect an on-line command. A fault on unit 2 leaves unit 1
  // answering.
  const Case cases[] = {
      {{"--no-chip"}, 1, Operation(kOpBlankCheck), 0x36},
      {{"--read-protected"}, 1, Operation(kOpBlankCheck), 0x13},
      {{"--write-protected"}, 1, Operation(kOpBlankCheck), 0x10},
      {{"--flash-kb", "8"}, 1, ProgramBlock(8), 0x2C},
      {{"--flash-kb", "8"}, 1, ProgramBlock(4), 0x00},
      {{"--fault", "1:error-code:op=blank-check,code=0x15"}, 1, Operation(kOpBlankCheck), 0x15},
      {{"--fault", "1:error-code:op=erase,code=0x15"}, 1, Operation(kOpBlankCheck), 0x00},
      {{"--fault", "1:bad-check"}, 1, Operation(kOpBlankCheck), kCheckError},
      {{"--fault", "1:garbage-inside:bytes=DB41"}, 1, Operation(kOpBlankCheck), kPacketError},
      {{"--fault", "1:garbage-before:bytes=0102"}, 1, Operation(kOpBlankCheck), 0x00, {1, 2, 0xC0}},
      {{"--fault", "1:delay:ms=30"}, 1, Operation(kOpBlankCheck), 0x00},
      {{"--fault", "1:drop"}, 1, Operation(kOpBlankCheck), std::nullopt},
      {{"--fault", "1:vanish"}, 1, Operation(kOpBlankCheck), std::nullopt},
      {{"--fault", "1:ignore"}, 1, Operation(kOpBlankCheck), std::nullopt},
      {{"--fault", "1:ignore:every,in-offline"}, 1, Operation(kOpBlankCheck), 0x00},
      {{"--units", "2", "--fault", "2:vanish"}, 1, Operation(kOpBlankCheck), 0x00},
      {{"--units", "2", "--fault", "2:vanish"}, 2, Operation(kOpBlankCheck), std::nullopt},
      {{"--units", "2", "--no-chip=2", "--line-rate"}, 2, Operation(kOpBlankCheck), 0x36},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line + ", unit " + std::to_string(c.unit));
    SimProcess sim(c.args);
    // The case counts units from 1, while DevicePaths counts from 0.
    HostLink host(sim.DevicePaths().at(static_cast<size_t>(c.unit - 1)));
    if (!c.status) {
      EXPECT_TRUE(host.Unanswered(c.command, sim, c.unit));
      continue;
    }
    const auto reply = host.Exchange(c.command);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, *c.status);
    if (c.rawStart.empty()) continue;
    // Only as many bytes as came are compared, so a short raw reply fails the comparison instead
    // of being read past.
    const size_t shown = std::min(c.rawStart.size(), reply->raw.size());
    EXPECT_EQ(Bytes(reply->raw.begin(), reply->raw.begin() + static_cast<std::ptrdiff_t>(shown)),
              c.rawStart);
  }
}

// A unit that vanishes after a number of commands answers exactly that many.
TEST(SimTool, VanishAfterSomeCommands) {
  // after=2: the first two commands are answered and the third is not.
  SimProcess sim({"--fault", "1:vanish:after=2"});
  HostLink host(sim.DevicePaths().at(0));
  EXPECT_TRUE(host.Exchange(Operation(kOpBlankCheck)).has_value());
  EXPECT_TRUE(host.Exchange(Operation(kOpErase)).has_value());
  EXPECT_TRUE(host.Unanswered(Operation(kOpBlankCheck), sim, 1));
}

// ---- off-line programming ---------------------------------------------------------------------

bool HasCompletion(std::span<const uint8_t> stream) {
  const auto frames = DecodeFrames(stream);
  return std::any_of(frames.begin(), frames.end(), [](const Bytes& f) {
    return f.size() >= 8 && f[0] == kStatusReportCode && f[1] == 0xF0;
  });
}

TEST(SimTool, OfflineRunsReportWhenChipsGoIn) {
  struct Case {
    std::vector<std::string> args;
    uint8_t autoDetect;
    std::string input;
  };
  const Case cases[] = {
      {{"--insert-every", "20"}, 15, ""},
      {{"--insert-every", "20"}, 0, ""},
      {{"--insert-every", "20", "--line-rate"}, 15, ""},
      {{}, 15, "insert 1\n"},
      {{}, 0, "start\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line + " auto " + std::to_string(c.autoDetect) + " input " + c.input);
    SimProcess sim(c.args);
    HostLink host(sim.DevicePaths().at(0));
    host.Job().AutoDetect = c.autoDetect;
    // The job has two blocks of program data.
    host.Images().PrgDataSize = 2 * kDataBlockSize;

    const auto header =
        host.Exchange([](const LinkContext& ctx) { return SendJobHeader(ctx, 0x1234, kPort); });
    ASSERT_TRUE(header.has_value());
    ASSERT_EQ(header->status, 0x00);
    const auto started =
        host.Exchange([](const LinkContext& ctx) { return SendStartOffline(ctx, kPort); });
    ASSERT_TRUE(started.has_value());
    ASSERT_EQ(started->status, 0x00);
    // The console line is written only after off-line mode has started.
    if (!c.input.empty()) sim.WriteInput(c.input);

    std::vector<std::pair<uint8_t, uint16_t>> steps;  // step and done count, in order
    uint8_t result = 0;
    // Reports are taken in order up to and including the first completion report.
    for (const Bytes& report : DecodeFrames(host.Port().ReadUntil(HasCompletion))) {
      ASSERT_GE(report.size(), 8u);
      ASSERT_EQ(report[0], kStatusReportCode);
      // The done count is little-endian, from bytes 3 and 4.
      steps.emplace_back(report[1], static_cast<uint16_t>(report[3] | report[4] << 8));
      if (report[1] == 0xF0) {
        result = report[2];
        break;
      }
    }
    // Every case must give the same sequence of steps and counts and end with result 0x06.
    const std::vector<std::pair<uint8_t, uint16_t>> expected{
        {0x10, 0}, {0x20, 0}, {0x40, 0}, {0x40, 4}, {0x40, 8}, {0x70, 0}, {0xF0, 0}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(result, 0x06);
  }
}

// A unit in off-line mode that answers no command goes on reporting every chip it programs.
TEST(SimTool, AnOfflineUnitThatAnswersNothingKeepsReporting) {
  // The unit ignores every command while off-line, but chips still arrive every 20.
  SimProcess sim({"--insert-every", "20", "--fault", "1:ignore:every,in-offline"});
  HostLink host(sim.DevicePaths().at(0));
  host.Images().PrgDataSize = kDataBlockSize;
  host.Job().AutoDetect = 15;
  ASSERT_TRUE(
      host.Exchange([](const LinkContext& ctx) { return SendJobHeader(ctx, 0x1234, kPort); }));
  ASSERT_TRUE(host.Exchange([](const LinkContext& ctx) { return SendStartOffline(ctx, kPort); }));

  for (int chip = 0; chip < 2; ++chip) {
    SCOPED_TRACE("chip " + std::to_string(chip + 1));
    // The blank check is sent without Exchange, because no reply is expected.
    ASSERT_TRUE(Operation(kOpBlankCheck)(host.Context()));
    // ReadFrames takes the first frame to come, and ReadUntil then takes the rest up to the
    // completion report.
    const Bytes stream = host.Port().ReadFrames(1);
    const Bytes rest = host.Port().ReadUntil(HasCompletion);
    size_t reports = 0;
    for (const auto& frames : {DecodeFrames(stream), DecodeFrames(rest)}) {
      for (const Bytes& frame : frames) {
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(frame[0], kStatusReportCode);  // never the blank check's reply
        ++reports;
      }
    }
    // At least two frames, because the completion report always has one or more reports before it.
    EXPECT_GE(reports, 2u);
  }
}

}  // namespace
}  // namespace tarvek::sim::testing
