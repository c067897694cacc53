/*
 * Moves a job between the station's state and a project file. Saving goes ProjectSaveAllowed, then
 * BuildJobSettings from the controls, then ProjectJobOf, which gathers the header fields, the
 * first port's job header as the configuration block and the flash and data-flash bytes, then
 * WriteProjectFile. Loading goes LoadProjectFile, which refuses while units run, then
 * ReadProjectForLoad into a staging ProjectJob with the state untouched, then ApplyProjectJob
 * inside the station's job replacement. ApplyProjectJob checks the fit before its first write, so
 * a rejected job leaves chip, images and settings as they were.
 */
#include "station/project_job.h"

#include <algorithm>

#include "core/checksum_reports.h"
#include "core/str_printf.h"
#include "core/typed_number.h"
#include "link/job_blocks.h"
#include "link/little_endian.h"
#include "station/station.h"

namespace tarvek {

namespace {

constexpr const char* kSelectChipFirst = "请先选择芯片型号！";
constexpr const char* kLoadFileFirst = "请先加载目标文件！";
// The bit of SnFlags that also marks decimal serial numbers; ControlsFromJob accepts it alongside
// the project header flag.
constexpr uint8_t kSnDecimalBit = 0x08;

// Where the fields of the configuration block sit (the job header: its settings from offset 4).
namespace block {
// Byte offsets into ProjectJob::ConfigBlock read by ApplyProjectJob; the 16- and 32-bit fields are
// taken with GetU16 and GetU32. The option data spans bytes 112 to 239, so the block must be at
// least 240 bytes long.
constexpr size_t kChipTypeCode = 5;
constexpr size_t kDevAddr = 6;
constexpr size_t kFamilyCode = 7;
constexpr size_t kSeriesCode = 8;
constexpr size_t kChipIndex = 9;
constexpr size_t kAutoDetect = 11;
constexpr size_t kCfgByte8 = 12;
constexpr size_t kCfgByte9 = 13;
constexpr size_t kChipCfg = 36;
constexpr size_t kPowerDownDelay = 45;
constexpr size_t kChipInDelay = 46;
constexpr size_t kChipOutDelay = 47;
constexpr size_t kFlashPageSize = 48;
constexpr size_t kCfgWord46 = 50;
constexpr size_t kFlashChk16 = 52;
constexpr size_t kFlashSum16 = 54;
constexpr size_t kEepChk16 = 56;
constexpr size_t kEepSum16 = 58;
constexpr size_t kOptChk16 = 60;
constexpr size_t kOptSum16 = 62;
constexpr size_t kBmiLow = 68;
constexpr size_t kBmiHigh = 69;
constexpr size_t kCfgWord66 = 70;
constexpr size_t kRunTime = 72;
constexpr size_t kSnFlags = 84;
constexpr size_t kSnSize = 85;
constexpr size_t kMaxProgCount = 86;
constexpr size_t kSnAddr = 92;
constexpr size_t kSnValue = 96;
constexpr size_t kOptionData = 112;
constexpr size_t kOptionDataSize = 128;
}  // namespace block

// Bit 0 is the lowest: 0x48 has bits 3 and 6 set, so Bit(0x48, 3) is true and Bit(0x48, 4) is
// false.
bool Bit(uint8_t value, unsigned bit) {
  return ((value >> bit) & 1u) != 0;
}

// std::tm counts years from 1900 and months from 0, so tm_year 124, tm_mon 2, tm_mday 7 gives
// "2024-03-07".
std::string ShortDate(const Clock& clock) {
  const std::tm now = clock.Now();
  return StrPrintf("%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

// The sum is done in 64 bits so a large offset cannot wrap. The declared size and the data
// actually carried must both fit: with a 0x10000-byte image and offset 0x8000, a MainFlashSize of
// 0x8000 fits but 0x8001 does not.
bool FitsImages(const ProjectJob& job, const MemoryImages& images) {
  const uint64_t offset = job.FlashImageOffset();
  return offset + job.FlashData.size() <= images.FlashImage.size() &&
         offset + job.MainFlashSize <= images.FlashImage.size() &&
         job.EepData.size() <= images.EepImage.size() && job.EepSize <= images.EepImage.size();
}

// The settings the window shows, from the job as the project left it.
void ControlsFromJob(const ChipDescriptor& chip, const JobSettings& job, uint8_t flags,
                     JobControls& c) {
  const auto& cfg = chip.ChipCfg;
  // Most boxes come from bits of the chip's ChipCfg bytes; the rest come from the job settings.
  c.voltageItem = cfg[1] & 0x03;
  c.errorIfNotBlank = Bit(cfg[1], 3);
  c.resetItem = cfg[2] & 0x03;
  // The bit is inverted: a set bit 7 means the power stays on.
  c.powerOffAfter = !Bit(cfg[2], 7);
  c.startChipAfter = Bit(cfg[2], 2);
  c.slowSwclk = Bit(cfg[0], 4);
  c.runAndShut = Bit(cfg[0], 6);
  // RunTime counts 10 ms steps and the chip-in and chip-out delays count 30 ms steps, so a
  // ChipInDelay of 5 shows as 150 ms.
  c.runTimeMs = job.RunTime * 10;
  c.programBmi = Bit(cfg[3], 6);
  c.programEep = Bit(cfg[3], 3);
  c.eraseEep = Bit(cfg[4], 1);
  c.autoDetect = job.AutoDetect != 0;
  c.chipInMs = job.ChipInDelay * 30;
  c.chipOutMs = job.ChipOutDelay * 30;
  // The power-up delay comes from ChipCfg byte 8, not from the job settings.
  c.powerUpMs = cfg[8] * 10;
  c.powerDownMs = job.PowerDownDelay * 10;
  c.maxProgCount = job.MaxProgCount;
  c.countLimit = Bit(job.SnFlags, 6);
  c.serialNumbers = Bit(job.SnFlags, 0);
  c.bigEndianSerial = Bit(job.SnFlags, 2);
  c.pcSerialNumbers = (flags & kProjectFlagPcSerial) != 0;
  // The header flag is where a save keeps this box; the settings' own bit (which a save never
  // sets) must not untick it again, or a saved tick would never come back.
  c.decimalSerial = (flags & kProjectFlagDecimalSerial) != 0 || (job.SnFlags & kSnDecimalBit) != 0;
  c.snStepText = StrPrintf("%d", job.SnStep);
  // SnValue 255 shows as "255" in decimal mode and as "0x000000ff" otherwise.
  c.snValueText = c.decimalSerial ? StrPrintf("%u", job.SnValue) : StrPrintf("0x%08x", job.SnValue);
  c.snAddrText = StrPrintf("0x%08x", job.SnAddr);
  c.devAddrText = StrPrintf("0x%02x", job.DevAddr);
}

}  // namespace

// The chip is checked before the data, so at most one box is shown.
bool ProjectSaveAllowed(const StationState& state, Operator& op) {
  if (!state.chip.ChipSelected) {
    op.ShowMessage(kSelectChipFirst);
    return false;
  }
  if (!state.chip.ObjFileLoaded) {
    op.ShowMessage(kLoadFileFirst);
    return false;
  }
  return true;
}

ProjectJob ProjectJobOf(StationState& state, RandomSource& random) {
  const ChipDescriptor& chip = state.chip;
  const MemoryImages& images = *state.images;
  ProjectJob p;
  p.ChipFamilyCode = chip.ChipFamilyCode;
  p.ModelName = ProjectModelName(chip.ChipFamilyCode);
  p.ChipName = chip.ChipName;
  p.ObjFileName = images.ObjFileName;
  p.ChipAcc32 = images.ChipAcc32;
  p.FileAcc32 = images.FileAcc32;
  p.EepFileAcc32 = images.EepFileAcc32;
  p.MaxProgCount = state.job.MaxProgCount;
  p.FileStartAddr = images.FileStartAddr;
  p.FileEndAddr = images.FileEndAddr;
  p.SnStep = state.job.SnStep;
  // The three check boxes and the driver need are packed into a single flags byte; ApplyProjectJob
  // unpacks the same bits.
  p.Flags = static_cast<uint8_t>((state.controls.decimalSerial ? kProjectFlagDecimalSerial : 0) |
                                 (state.controls.pcSerialNumbers ? kProjectFlagPcSerial : 0) |
                                 (chip.NeedFlashDriver ? kProjectFlagFlashDriver : 0));
  p.MainFlashSize = chip.MainFlashSize;
  p.EepSize = chip.EepSize;
  p.FlashStartAddr = chip.FlashStartAddr;
  p.EepStartAddr = chip.EepStartAddr;
  p.OptionStartAddr = chip.OptionStartAddr;
  p.SecondRegionStartAddr = chip.SecondRegionStartAddr;
  p.FlashSum16 = images.FlashSum16;
  p.FlashChk16 = images.FlashChk16;
  p.EepSum16 = images.EepSum16;
  p.EepChk16 = images.EepChk16;
  p.OptSum16 = images.OptSum16;
  p.OptChk16 = images.OptChk16;

  const LinkContext ctx{*state.link, chip, images, state.job, state.driver, random};
  // The header is built for port 0 from state.job, which is why SaveProjectFile runs
  // BuildJobSettings first.
  const auto header = BuildJobHeader(ctx, 0);
  std::copy(header.begin(), header.end(), p.ConfigBlock.begin());

  // Never more than the image holds, whatever the sizes say.
  const size_t offset = std::min<size_t>(chip.FlashImageOffset, images.FlashImage.size());
  // Clamping the offset keeps the subtraction from underflowing. With a 0x10000-byte image, offset
  // 0xF000 and PrgDataSize 0x2000, only 0x1000 bytes are taken.
  const size_t flashCount = std::min<size_t>(images.PrgDataSize, images.FlashImage.size() - offset);
  p.FlashData.assign(images.FlashImage.begin() + static_cast<std::ptrdiff_t>(offset),
                     images.FlashImage.begin() + static_cast<std::ptrdiff_t>(offset + flashCount));
  const size_t eepCount = std::min<size_t>(images.EepPrjSize, images.EepImage.size());
  p.EepData.assign(images.EepImage.begin(),
                   images.EepImage.begin() + static_cast<std::ptrdiff_t>(eepCount));
  return p;
}

bool SaveProjectFile(StationState& state, Operator& op, RandomSource& random,
                     const std::string& path) {
  // Nothing is written when the check fails or a serial-number text is no integer; the error box
  // shows the conversion's text.
  if (!ProjectSaveAllowed(state, op)) return false;
  try {
    BuildJobSettings(state.controls, state.chip, *state.images, state.job);
  } catch (const IntegerConversionError& error) {
    op.ShowError(error.what());
    return false;
  }
  // If WriteProjectFile throws, the log line and the box are skipped.
  WriteProjectFile(path, ProjectJobOf(state, random), random);
  const std::string text = "创建Korvat工程文件为：" + path;
  op.Log(text);
  op.ShowMessage(text);
  return true;
}

bool SaveProjectFile(Station& station, const std::string& path) {
  const OperationContext ctx = station.Context();
  // The operator and the random source come from the station's own context.
  return SaveProjectFile(station.State(), ctx.op, ctx.random, path);
}

ProjectReadResult ReadProjectForLoad(const StationState& state, Operator& op, const Clock& clock,
                                     const std::string& path, bool cmdProjectGiven) {
  op.Log(StrPrintf("加载 Korvat 工程文件 \"%s\"！", path.c_str()) + ShortDate(clock));
  // The image sizes go to the reader as limits, so oversized data is caught before anything is
  // applied.
  ProjectReadResult read = ReadProjectFile(
      path, ProjectImageLimits{state.images->FlashImage.size(), state.images->EepImage.size()});
  const char* message = ProjectReadMessage(read.code);
  op.Log(message);
  // The message is always logged, but it is shown as a box only for a load the operator started.
  if (!cmdProjectGiven) op.ShowMessage(message);
  return read;
}

bool ApplyProjectJob(StationState& state, Operator& op, const ProjectJob& p,
                     const std::function<void(std::string_view)>& chipChange) {
  ChipDescriptor& chip = state.chip;
  MemoryImages& images = *state.images;
  JobSettings& job = state.job;
  // The fit check comes before every write; this is what makes a false return leave the state
  // untouched.
  if (!FitsImages(p, images)) return false;

  // The header.
  chip.ChipFamilyCode = p.ChipFamilyCode;
  job.ModelName = p.ModelName;
  chip.ChipName = p.ChipName;
  images.ObjFileName = p.ObjFileName;
  images.ChipAcc32 = p.ChipAcc32;
  images.FileAcc32 = p.FileAcc32;
  images.EepFileAcc32 = p.EepFileAcc32;
  images.FileStartAddr = p.FileStartAddr;
  images.FileEndAddr = p.FileEndAddr;
  job.SnStep = p.SnStep;
  chip.MainFlashSize = p.MainFlashSize;
  chip.EepSize = p.EepSize;
  images.PrgDataSize = static_cast<uint32_t>(p.FlashData.size());
  chip.FlashStartAddr = p.FlashStartAddr;
  chip.EepStartAddr = p.EepStartAddr;
  chip.OptionStartAddr = p.OptionStartAddr;
  chip.SecondRegionStartAddr = p.SecondRegionStartAddr;
  images.FlashSum16 = p.FlashSum16;
  images.FlashChk16 = p.FlashChk16;
  images.EepSum16 = p.EepSum16;
  images.EepChk16 = p.EepChk16;
  images.OptSum16 = p.OptSum16;
  images.OptChk16 = p.OptChk16;
  // The offset must be set before the copy below, which places the flash data at it.
  chip.FlashImageOffset = p.FlashImageOffset();

  // The data; the images are not blanked first, so bytes outside it keep what they held.
  std::copy(p.FlashData.begin(), p.FlashData.end(),
            images.FlashImage.begin() + static_cast<std::ptrdiff_t>(chip.FlashImageOffset));
  std::copy(p.EepData.begin(), p.EepData.end(), images.EepImage.begin());
  images.EepPrjSize = static_cast<uint32_t>(p.EepData.size());

  chip.ObjFileLoaded = true;
  chip.ChipSelected = true;
  chip.NeedFlashDriver = (p.Flags & kProjectFlagFlashDriver) != 0;

  // The configuration block.
  const std::span<const uint8_t> b(p.ConfigBlock);
  // Several fields set from the header above (the family code and the six checksums) are assigned
  // again here, so the configuration block's values are the ones that remain.
  chip.ChipTypeCode = b[block::kChipTypeCode];
  job.DevAddr = b[block::kDevAddr];
  chip.ChipFamilyCode = b[block::kFamilyCode];
  chip.ChipSeriesCode = b[block::kSeriesCode];
  chip.ChipIndex = b[block::kChipIndex];
  job.AutoDetect = b[block::kAutoDetect];
  job.CfgByte8 = b[block::kCfgByte8];
  job.CfgByte9 = b[block::kCfgByte9];
  std::copy_n(b.begin() + block::kChipCfg, chip.ChipCfg.size(), chip.ChipCfg.begin());
  job.PowerDownDelay = b[block::kPowerDownDelay];
  job.ChipInDelay = b[block::kChipInDelay];
  job.ChipOutDelay = b[block::kChipOutDelay];
  chip.FlashPageSize = GetU16(b, block::kFlashPageSize);
  job.CfgWord46 = GetU16(b, block::kCfgWord46);
  images.FlashChk16 = GetU16(b, block::kFlashChk16);
  images.FlashSum16 = GetU16(b, block::kFlashSum16);
  images.EepChk16 = GetU16(b, block::kEepChk16);
  images.EepSum16 = GetU16(b, block::kEepSum16);
  images.OptChk16 = GetU16(b, block::kOptChk16);
  images.OptSum16 = GetU16(b, block::kOptSum16);
  chip.BmiLow = b[block::kBmiLow];
  chip.BmiHigh = b[block::kBmiHigh];
  job.CfgWord66 = GetU16(b, block::kCfgWord66);
  job.RunTime = GetU16(b, block::kRunTime);
  job.SnFlags = b[block::kSnFlags];
  job.SnSize = b[block::kSnSize];
  job.MaxProgCount = GetU32(b, block::kMaxProgCount);
  job.SnAddr = GetU32(b, block::kSnAddr);
  job.SnValue = GetU32(b, block::kSnValue);
  // Option bytes beyond the 128 copied from the block stay 0xFF.
  std::fill(images.ChipOptionData.begin(), images.ChipOptionData.end(), 0xFF);
  std::copy_n(b.begin() + block::kOptionData, block::kOptionDataSize,
              images.ChipOptionData.begin());
  // End addresses are inclusive: EepStartAddr 0x1000 with EepSize 0x400 gives 0x13FF.
  chip.EepEndAddr = chip.EepStartAddr + chip.EepSize - 1;
  chip.FlashEndAddr = chip.FlashStartAddr + chip.MainFlashSize - 1;

  images.BlankIsZero = Bit(chip.ChipCfg[1], 4);
  job.ProgramBmi = Bit(chip.ChipCfg[3], 6) ? 1 : 0;
  job.ProgramEep = Bit(chip.ChipCfg[3], 3) ? 1 : 0;
  // The controls are rebuilt only after job and chip are complete, since they read both.
  ControlsFromJob(chip, job, p.Flags, state.controls);

  // The chip change runs last, once the state is whole, so its log lines and driver load see the
  // new chip.
  chipChange(chip.ChipName);
  ReportImageChecksums(chip, images, op);
  op.SetStatusPanel(2, images.ObjFileName);
  op.SetStatusPanel(0, StrPrintf("文件校验和：0x%08x", images.FileAcc32));
  op.SetStatusPanel(1, StrPrintf("芯片校验和：0x%08x", images.ChipAcc32));
  return true;
}

int LoadProjectFile(Station& station, const std::string& path, bool cmdProjectGiven) {
  // A refusal happens before any read, so neither the log nor the state changes.
  if (station.RefuseWhileRunning()) return kProjectRefused;
  StationState& state = station.State();
  Operator& op = station.Context().op;
  const ProjectReadResult read =
      ReadProjectForLoad(state, op, station.TimeSource(), path, cmdProjectGiven);
  // Any code other than kProjectLoaded is returned as the read gave it, with nothing applied.
  if (read.code != kProjectLoaded) return read.code;
  const bool applied = station.LoadReplacingJob(
      [&] {
        return ApplyProjectJob(state, op, read.job,
                               [&](std::string_view name) { station.ChipChange(name); });
      },
      path);
  // A job that does not fit the images is reported as kProjectBadFlash.
  return applied ? kProjectLoaded : kProjectBadFlash;
}

}  // namespace tarvek
