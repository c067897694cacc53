/*
 * Carries out the Load, Load more, Load EEP data and Save commands, choosing the HEX, S-record or
 * binary reader and writer by extension. LoadMain checks that a chip is selected, asks a binary
 * file's address before anything is cleared, blanks both images for Load only, then has
 * LoadObjectFile read the file, set the file's address range and ACC32 sum in MemoryImages and log
 * the summary. LoadEepData follows the same order for the data-flash image alone. LoadObjects
 * chains Load and Load more over a list of paths.
 */
#include "files/object_loading.h"

#include <algorithm>

#include "core/checksum_reports.h"
#include "core/checksums.h"
#include "core/str_printf.h"
#include "files/bin_file.h"
#include "files/file_io.h"
#include "files/hex_file.h"
#include "files/srecord_file.h"

namespace tarvek {

namespace {

// kNoChip is only shown; the other three are both logged and shown through Complain.
constexpr const char* kNoChip = "请先选择芯片型号！";
constexpr const char* kBadFormat = "加载的文件格式或类型错误，请确认！";
constexpr const char* kOutsideFlash = "目标文件地址超出芯片Flash的地址空间，请确认！";
constexpr const char* kOutsideEep = "目标文件地址超出芯片EEP的地址空间，请确认！";

enum class ObjectKind { Hex, SRecord, Binary, Unknown };

// ".S37" counts as S-record only with acceptS37, so the EEP loader treats it as Unknown and
// refuses it.
ObjectKind KindOf(const std::string& path, bool acceptS37) {
  const std::string ext = UpperExtensionOf(path);
  if (ext == ".HEX") return ObjectKind::Hex;
  if (ext == ".S19" || ext == ".MOT" || (acceptS37 && ext == ".S37")) return ObjectKind::SRecord;
  if (ext == ".BIN") return ObjectKind::Binary;
  return ObjectKind::Unknown;
}

void Complain(Operator& op, const char* text) {
  op.Log(text);
  op.ShowMessage(text);
}

// The offset dialog of a binary file, answered before anything is cleared or read: an address
// outside the region would place the file outside its image, so it is refused there.
bool AskBinAddress(ChipDescriptor& chip, Operator& op, uint32_t regionStart, uint32_t regionSize,
                   const char* refusal) {
  // The dialog opens with the region start as its default answer.
  chip.BinLoadAddr = regionStart;
  chip.BinLoadAddr = op.AskBinOffset(chip.BinLoadAddr);
  // The first test keeps the unsigned difference from wrapping, and a region size of 0 refuses
  // every address. Example: start 0x10001000, size 0x10000, answer 0x10011000 gives difference
  // 0x10000 and is refused.
  if (chip.BinLoadAddr < regionStart || chip.BinLoadAddr - regionStart >= regionSize) {
    Complain(op, refusal);
    return false;
  }
  return true;
}

// Reads a binary file into `image` at `index`, taking at most the bytes from there to the end of
// its region: bytes past the region would sit in the image unprogrammed without anyone being told.
// Gives first/last as offsets within the file and complains when the file did not fit.
void LoadBinaryInto(std::span<uint8_t> image, size_t index, uint32_t room, const std::string& path,
                    Operator& op, const char* tooLong, uint32_t& first, uint32_t& last,
                    uint32_t& sum) {
  // A region described by a project file may reach past the image: only what the image holds
  // counts as room.
  index = std::min(index, image.size());
  // An index at or past the end of the image leaves room 0.
  room = static_cast<uint32_t>(std::min<size_t>(room, image.size() - index));
  const auto read = ReadBinFile(path, image.subspan(index), room);
  sum = read.Sum;
  first = 0;
  const bool fits = read.FileLength <= room;
  // When the file fit, last is its final offset, e.g. a 40-byte file with room 100 gives 0..39.
  last = fits ? static_cast<uint32_t>(read.FileLength - 1) : room;
  if (!fits) Complain(op, tooLong);
}

void LoadObjectFile(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path,
                    ObjectKind kind) {
  op.Log("");
  // Set before reading, so a file whose lines were all answered with errors still counts as loaded
  // for SaveMemory.
  chip.ObjFileLoaded = true;
  ObjectTarget target{chip, mem, op};
  switch (kind) {
    case ObjectKind::Hex:
    case ObjectKind::SRecord: {
      const auto result =
          kind == ObjectKind::Hex ? LoadHexFile(path, target) : LoadSRecordFile(path, target);
      // For HEX, a file that stored no data record leaves the RecordTotals defaults, Lowest
      // 0xFFFFFFFF and Highest 0.
      mem.FileStartAddr = result.Lowest;
      mem.FileEndAddr = result.Highest;
      mem.FileAcc32 = result.DataSum;
      break;
    }
    case ObjectKind::Binary:
      // The index is the load address's offset from the flash start plus FlashImageOffset, widened
      // to size_t; room runs up to FlashEndAddr inclusive. Example: start 0x10001000, load address
      // 0x10001800, image offset 0x1000 gives index 0x1800.
      LoadBinaryInto(mem.FlashImage,
                     size_t{chip.BinLoadAddr} - chip.FlashStartAddr + chip.FlashImageOffset,
                     chip.FlashEndAddr - chip.BinLoadAddr + 1, path, op, kOutsideFlash,
                     mem.FileStartAddr, mem.FileEndAddr, mem.FileAcc32);
      break;
    case ObjectKind::Unknown:
      break;
  }
  // Recomputed from the images after every load, before the summary that reports it.
  ComputePrgDataSize(chip, mem);
  op.Log("");
  op.Log(StrPrintf("目标文件首地址 = 0x%08x.", mem.FileStartAddr));
  op.Log(StrPrintf("目标文件尾地址 = 0x%08x.", mem.FileEndAddr));
  op.Log(StrPrintf("目标文件 ACC32 校验和 = 0x%08x", mem.FileAcc32));
  op.Log(StrPrintf("芯片有效编程数据大小为：%uBytes.", mem.PrgDataSize));
  ReportImageChecksums(chip, mem, op);
}

bool LoadMain(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path,
              bool clearFirst) {
  if (!chip.ChipSelected) {
    op.ShowMessage(kNoChip);
    return false;
  }
  op.Log(StrPrintf("文件 \"%s\" 被加载！", path.c_str()));
  const ObjectKind kind = KindOf(path, true);
  // Asking first means a refused address leaves the images and the shown file name untouched.
  if (kind == ObjectKind::Binary &&
      !AskBinAddress(chip, op, chip.FlashStartAddr, chip.MainFlashSize, kOutsideFlash)) {
    return false;
  }
  // Load more skips this, so its file is laid over what earlier loads left.
  if (clearFirst) {
    Fill(mem.EepImage, mem.EepImage.size(), mem.BlankValue());
    Fill(mem.FlashImage, mem.FlashImage.size(), mem.BlankValue());
    op.SetStatusPanel(2, path);
    mem.ObjFileName = FileNameOf(path);
  }
  // The refusal comes after the blanking, so Load of an unknown file still leaves blank images and
  // the new name, with ObjFileLoaded cleared.
  if (kind == ObjectKind::Unknown) {
    op.Log("");
    chip.ObjFileLoaded = false;
    Complain(op, kBadFormat);
    return false;
  }
  LoadObjectFile(chip, mem, op, path, kind);
  return true;
}

}  // namespace

bool LoadObject(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path) {
  return LoadMain(chip, mem, op, path, true);
}

bool LoadMoreObject(ChipDescriptor& chip, MemoryImages& mem, Operator& op,
                    const std::string& path) {
  return LoadMain(chip, mem, op, path, false);
}

bool LoadEepData(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path) {
  if (!chip.ChipSelected) {
    op.ShowMessage(kNoChip);
    return false;
  }
  const ObjectKind kind = KindOf(path, false);
  if (kind == ObjectKind::Binary &&
      !AskBinAddress(chip, op, chip.EepStartAddr, chip.EepSize, kOutsideEep)) {
    return false;
  }
  // Only the first EepSize bytes are blanked, and an unknown extension is refused only after this.
  Fill(mem.EepImage, chip.EepSize, mem.BlankValue());
  op.Log(StrPrintf("EEP 数据文件 \"%s\" 被加载！", path.c_str()));
  uint32_t first = 0;
  uint32_t last = 0;
  ObjectTarget target{chip, mem, op};
  switch (kind) {
    case ObjectKind::Hex:
    case ObjectKind::SRecord: {
      const auto result =
          kind == ObjectKind::Hex ? LoadHexFile(path, target) : LoadSRecordFile(path, target);
      first = result.Lowest;
      last = result.Highest;
      mem.EepFileAcc32 = result.DataSum;
      break;
    }
    case ObjectKind::Binary: {
      // AskBinAddress has already held the address inside the region, so the index is below
      // EepSize.
      const uint32_t index = chip.BinLoadAddr - chip.EepStartAddr;
      LoadBinaryInto(mem.EepImage, index, chip.EepSize - index, path, op, kOutsideEep, first, last,
                     mem.EepFileAcc32);
      break;
    }
    case ObjectKind::Unknown:
      Complain(op, kBadFormat);
      return false;
  }
  op.Log("");
  // A loaded EEP file turns the erase-EEP option on.
  op.SetEraseEepChecked(true);
  op.Log(StrPrintf("加载EEP文件首地址 = 0x%08x.", first));
  op.Log(StrPrintf("加载EEP文件尾地址 = 0x%08x.", last));
  op.Log(StrPrintf("加载EEP文件 ACC32校验和 = 0x%08x.", mem.EepFileAcc32));
  ReportEepChecksums(chip, mem, op);
  op.FillEepView();
  return true;
}

std::optional<SaveFormat> SaveFormatForName(std::string_view path) {
  const std::string ext = UpperExtensionOf(path);
  if (ext == ".BIN") return SaveFormat::Binary;
  if (ext == ".HEX") return SaveFormat::IntelHex;
  if (ext == ".S19" || ext == ".S37" || ext == ".MOT") return SaveFormat::SRecord;
  return std::nullopt;
}

bool SaveMemory(const ChipDescriptor& chip, const MemoryImages& mem, const std::string& path,
                SaveFormat format) {
  if (!chip.ObjFileLoaded) return false;
  // Address X maps to FlashImage[X - imageBase], the mapping the HEX and S-record writers take.
  const uint32_t imageBase = chip.FlashStartAddr - chip.FlashImageOffset;
  switch (format) {
    case SaveFormat::Binary:
      // The binary writer takes image offsets instead, from FlashImageOffset to the offset of
      // FlashEndAddr.
      WriteBinFile(path, mem.FlashImage, chip.FlashImageOffset,
                   chip.FlashImageOffset + (chip.FlashEndAddr - chip.FlashStartAddr));
      break;
    case SaveFormat::IntelHex:
      WriteHexFile(path, mem.FlashImage, imageBase, chip.FlashStartAddr, chip.FlashEndAddr);
      break;
    case SaveFormat::SRecord:
      WriteSRecordFile(path, mem.FlashImage, imageBase, chip.FlashStartAddr, chip.FlashEndAddr);
      break;
  }
  return true;
}

void SaveEepData(const ChipDescriptor& chip, const MemoryImages& mem, const std::string& path) {
  const auto size = static_cast<uint32_t>(std::min<size_t>(chip.EepSize, mem.EepImage.size()));
  // size - 1 would wrap for 0, so the empty case passes first 1 and last 0.
  if (size == 0) {
    WriteBinFile(path, mem.EepImage, 1, 0);
    return;
  }
  WriteBinFile(path, mem.EepImage, 0, size - 1);
}

LoadRun LoadObjects(ChipDescriptor& chip, MemoryImages& mem, Operator& op,
                    const std::vector<std::string>& paths, const std::function<bool()>& abandoned) {
  // Each file's load and summary finish before `abandoned` is asked, so a file answered Abort
  // part-way still counts as loaded before the run stops.
  for (size_t i = 0; i < paths.size(); ++i) {
    const bool loaded =
        i == 0 ? LoadObject(chip, mem, op, paths[i]) : LoadMoreObject(chip, mem, op, paths[i]);
    if (!loaded) return LoadRun::Refused;
    if (abandoned && abandoned()) return LoadRun::Abandoned;
  }
  return LoadRun::Loaded;
}

}  // namespace tarvek
