#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/memory_images.h"
#include "core/random_source.h"

namespace tarvek {

// One programming job as a project file (".pkv") carries it. The file is the staging area of a
// load: it is read into this struct whole, and the caller applies it only when it came out
// valid, so a damaged file changes nothing.
struct ProjectJob {
  uint8_t ChipFamilyCode = 0x58;
  std::string ModelName;  // chosen by the family code when written; read back for show
  std::string ChipName;
  std::string ObjFileName;
  uint32_t ChipAcc32 = 0;
  uint32_t FileAcc32 = 0;
  uint32_t EepFileAcc32 = 0;
  uint32_t MaxProgCount = 0;  // written into the header; the reader takes it from the block
  uint32_t FileStartAddr = 0;
  uint32_t FileEndAddr = 0;
  uint16_t SnStep = 0;
  uint8_t Flags = 0;  // kProjectFlag* below
  uint32_t MainFlashSize = 0;
  uint32_t EepSize = 0;
  uint32_t FlashStartAddr = 0;
  uint32_t EepStartAddr = 0;
  uint32_t OptionStartAddr = 0x1FFFF800;
  uint32_t SecondRegionStartAddr = 0;
  uint16_t FlashSum16 = 0;
  uint16_t FlashChk16 = 0;
  uint16_t EepSum16 = 0;
  uint16_t EepChk16 = 0;
  uint16_t OptSum16 = 0;
  uint16_t OptChk16 = 0;
  // The job header of the first port in its first 512 bytes; the rest is not interpreted.
  std::array<uint8_t, 1024> ConfigBlock{};
  // PrgDataSize bytes of the main flash from its first address.
  std::vector<uint8_t> FlashData;
  // The data-flash bytes from its first address (EepPrjSize of them).
  std::vector<uint8_t> EepData;

  // The image index of the first main-flash address.
  uint32_t FlashImageOffset() const { return FlashStartAddr & 0xFFFFFu; }
};

inline constexpr uint8_t kProjectFlagDecimalSerial = 0x01;  // ChkBoxSNDP ticked
inline constexpr uint8_t kProjectFlagPcSerial = 0x02;       // ChkBoxPCSN ticked
inline constexpr uint8_t kProjectFlagFlashDriver = 0x04;    // NeedFlashDriver

// Results of a read: 0 a whole, valid job; otherwise the reason it was refused.
enum ProjectReadCode : int {
  kProjectLoaded = 0,
  kProjectNotKorvat = 5,   // no "Korvat" at the start
  kProjectBadConfig = 10,  // CFG tag wrong
  kProjectBadFlash = 13,   // MFM tag wrong, or its data or the flash map does not fit the image
  kProjectBadEep = 15,     // EEP tag wrong, or its data or the data flash does not fit the image
  kProjectBadSum = 16,     // stored sum differs (also: the file ends before its sum)
  kProjectNoFile = 20,     // no regular file, or longer than any project of the catalogue's chips
};

// The text a read ends with: "工程文件已成功加载！", "不是有效的Korvat工程文件！" or
// "工程文件数据被破坏！".
const char* ProjectReadMessage(int code);

// The images a job is to be applied to: every count and address of a file is checked against
// them before the job is accepted.
struct ProjectImageLimits {
  size_t flashImageSize = MemoryImages::kFlashImageSize;
  size_t eepImageSize = MemoryImages::kEepImageSize;
};

struct ProjectReadResult {
  int code = kProjectLoaded;
  ProjectJob job;  // meaningful only when code is kProjectLoaded
};

// The programmer model name the header carries for a chip family.
std::string ProjectModelName(uint8_t familyCode);

// The file's bytes for `job`, with the pad, the section masks and the trailing bytes drawn from
// `random`.
std::string EncodeProjectFile(const ProjectJob& job, RandomSource& random);
ProjectReadResult DecodeProjectFile(std::span<const uint8_t> bytes,
                                    const ProjectImageLimits& limits = {});

// The length of a project file with `prgDataSize` bytes of main-flash data and `eepCount` bytes of
// data-flash data.
uint64_t ProjectFileSize(uint32_t prgDataSize, uint32_t eepCount);
// The longest file that can hold a job for a chip of the catalogue: all of the largest chip's main
// flash (the catalogue's chips have no data flash).
uint64_t LargestProjectFileSize();

// WriteProjectFile replaces `path` only once the whole file is on disk; ReadProjectFile reads it
// whole. Anything but a regular file (a folder, a device that never ends, a pipe that would block
// the caller), and a file longer than LargestProjectFileSize, is refused with kProjectNoFile
// before it is read. A file that cannot be written, opened or read throws FileError.
void WriteProjectFile(const std::string& path, const ProjectJob& job, RandomSource& random);
ProjectReadResult ReadProjectFile(const std::string& path, const ProjectImageLimits& limits = {});

}  // namespace tarvek
