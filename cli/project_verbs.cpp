/*
 * Handles the project verb. "save" builds a project file from a catalogue chip and the loaded
 * input files; any other action shows one. ShowProject prints the header fields as read from the
 * file. It then applies the job to a fresh state and prints the chip and job settings a load would
 * set. Last come the flash and EEPROM address ranges, all as "name: value" lines on standard
 * output.
 */
#include "cli/project_verbs.h"

#include <cstdio>

#include "cli/exit_status.h"
#include "cli/terminal_operator.h"
#include "core/chip_selection.h"
#include "core/quiet_operator.h"
#include "core/str_printf.h"
#include "files/file_error.h"
#include "files/object_loading.h"
#include "station/project_job.h"

namespace tarvek::cli {

namespace {

// Flushing first keeps the lines already printed ahead of the message when both streams share a
// terminal.
void Complain(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarvek-ifn-cli: %s\n", text.c_str());
}

// The job as the window saves it once the chip is chosen and the files are loaded, with the
// controls at their defaults.
int SaveProject(const Arguments& args) {
  StationState state;
  // An unknown part stops with status 2 before any file is loaded.
  if (const auto refused = SelectCatalogueChip(state.chip, *state.images, args.Chip)) {
    Complain(*refused);
    return kExitFailure;
  }
  TerminalOperator op(
      {.PrintLog = false, .AbortOnLineError = args.AbortOnError, .BinOffset = args.BinOffset});
  try {
    switch (LoadObjects(state.chip, *state.images, op, args.Inputs, [&] { return op.Aborted(); })) {
      case LoadRun::Refused:
        return kExitFailure;
      case LoadRun::Abandoned:
        return kExitProblems;
      case LoadRun::Loaded:
        break;
    }
    // Its confirmation box is for a person at the window; a script reads the exit status.
    QuietOperator quiet;
    StdRandomSource random;
    // A failed save gives status 2; a saved project still gives status 1 when the load met
    // problems.
    if (!SaveProjectFile(state, quiet, random, args.Output)) return kExitFailure;
  } catch (const FileError& error) {
    Complain(error.what());
    return kExitFailure;
  }
  return op.ProblemsMet() ? kExitProblems : kExitOk;
}

void Line(const char* name, const std::string& value) {
  std::printf("%s: %s\n", name, value.c_str());
}
void Hex32(const char* name, uint32_t value) {
  Line(name, StrPrintf("0x%08x", value));
}
void Hex16(const char* name, uint16_t value) {
  Line(name, StrPrintf("0x%04x", value));
}
void Number(const char* name, uint32_t value) {
  Line(name, StrPrintf("%u", value));
}
void Flag(const char* name, bool value) {
  Line(name, value ? "1" : "0");
}

int ShowProject(const Arguments& args) {
  // Precondition: the arguments carry the project path as their first input.
  const std::string& path = args.Inputs.front();
  ProjectReadResult read;
  try {
    read = ReadProjectFile(path);
  } catch (const FileError& error) {
    Complain(error.what());
    return kExitFailure;
  }
  // A file that can be read but does not load as a project is a data problem with status 1, while
  // a read failure gives status 2.
  if (read.code != kProjectLoaded) {
    Complain(path + ": " + ProjectReadMessage(read.code));
    return kExitProblems;
  }
  // The settings are read out of the job's configuration block as a load applies them.
  StationState state;
  QuietOperator quiet;
  const ProjectJob& p = read.job;
  // The chip-change callback does nothing, so applying the job only fills the state for the
  // printout.
  if (!ApplyProjectJob(state, quiet, p, [](std::string_view) {})) {
    Complain(path + ": " + ProjectReadMessage(kProjectBadFlash));
    return kExitProblems;
  }
  const ChipDescriptor& chip = state.chip;
  const JobSettings& job = state.job;

  Line("ModelName", p.ModelName);
  Line("ChipName", p.ChipName);
  Line("ObjFileName", p.ObjFileName);
  Line("ChipFamilyCode", StrPrintf("0x%02x", p.ChipFamilyCode));
  Hex32("ChipAcc32", p.ChipAcc32);
  Hex32("FileAcc32", p.FileAcc32);
  Hex32("EepFileAcc32", p.EepFileAcc32);
  Hex32("FileStartAddr", p.FileStartAddr);
  Hex32("FileEndAddr", p.FileEndAddr);
  // The three flags are single bits of p.Flags, each printed as 1 or 0.
  Flag("ChkBoxSNDP", (p.Flags & kProjectFlagDecimalSerial) != 0);
  Flag("ChkBoxPCSN", (p.Flags & kProjectFlagPcSerial) != 0);
  Flag("NeedFlashDriver", (p.Flags & kProjectFlagFlashDriver) != 0);
  Number("MainFlashSize", p.MainFlashSize);
  Number("EepSize", p.EepSize);
  // PrgDataSize is counted from the flash data the project carries.
  Number("PrgDataSize", static_cast<uint32_t>(p.FlashData.size()));
  Hex32("FlashStartAddr", p.FlashStartAddr);
  Hex32("EepStartAddr", p.EepStartAddr);
  Hex32("OptionStartAddr", p.OptionStartAddr);
  Hex32("SecondRegionStartAddr", p.SecondRegionStartAddr);
  Hex16("FlashSum16", p.FlashSum16);
  Hex16("FlashChk16", p.FlashChk16);
  Hex16("EepSum16", p.EepSum16);
  Hex16("EepChk16", p.EepChk16);
  Hex16("OptSum16", p.OptSum16);
  Hex16("OptChk16", p.OptChk16);

  Line("ChipTypeCode", StrPrintf("0x%02x", chip.ChipTypeCode));
  Number("ChipSeriesCode", chip.ChipSeriesCode);
  Number("ChipIndex", chip.ChipIndex);
  std::string cfg;
  // The bytes are joined by single spaces with none in front, for example "0a 1f 00".
  for (const uint8_t b : chip.ChipCfg) cfg += StrPrintf(cfg.empty() ? "%02x" : " %02x", b);
  Line("ChipCfg", cfg);
  Line("DevAddr", StrPrintf("0x%02x", job.DevAddr));
  Number("AutoDetect", job.AutoDetect);
  Number("CfgByte8", job.CfgByte8);
  Number("CfgByte9", job.CfgByte9);
  // PowerUpDelay is taken from the chip's configuration byte 8, not from the job.
  Number("PowerUpDelay", chip.ChipCfg[8]);
  Number("PowerDownDelay", job.PowerDownDelay);
  Number("ChipInDelay", job.ChipInDelay);
  Number("ChipOutDelay", job.ChipOutDelay);
  Number("FlashPageSize", chip.FlashPageSize);
  Hex16("CfgWord46", job.CfgWord46);
  Hex16("CfgWord66", job.CfgWord66);
  Number("RunTime", job.RunTime);
  Line("Bmi", StrPrintf("0x%02x%02x", chip.BmiHigh, chip.BmiLow));
  Number("ProgramBmi", job.ProgramBmi);
  Number("ProgramEep", job.ProgramEep);
  Flag("BlankIsZero", state.images->BlankIsZero);
  Line("SnFlags", StrPrintf("0x%02x", job.SnFlags));
  Number("SnSize", job.SnSize);
  Number("SnStep", job.SnStep);
  Hex32("SnValue", job.SnValue);
  Hex32("SnAddr", job.SnAddr);
  Number("MaxProgCount", job.MaxProgCount);

  // The last address is inclusive. Example: 0x08000000 with 0x400 bytes gives
  // 0x08000000-0x080003ff; no data prints "none".
  const auto range = [](uint32_t first, size_t count) {
    if (count == 0) return std::string("none");
    return StrPrintf("0x%08x-0x%08x", first, static_cast<uint32_t>(first + count - 1));
  };
  Line("FlashData", range(p.FlashStartAddr, p.FlashData.size()));
  Line("EepData", range(p.EepStartAddr, p.EepData.size()));
  return kExitOk;
}

}  // namespace

int RunProjectVerb(const Arguments& args) {
  // Any action other than "save" is treated as "show".
  return args.ProjectAction == "save" ? SaveProject(args) : ShowProject(args);
}

}  // namespace tarvek::cli
