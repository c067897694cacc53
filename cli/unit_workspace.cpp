#include "cli/unit_workspace.h"

#include <filesystem>
#include <system_error>

#include "cli/chip_images.h"
#include "core/chip_selection.h"
#include "core/str_printf.h"
#include "files/object_loading.h"

namespace tarvek::cli {

namespace {

// The firmware file at start-up: read when it exists, otherwise reported. The window puts the
// report into its log and a box; on a terminal that would be the same line twice, so only the
// box's copy is printed.
void ReadFirmwareFile(UnitWorkspace& work, Operator& op) {
  const std::string path = work.appDir + kFirmwareFileName;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    LoadFirmwareFile(work.firmware, path);
    return;
  }
  work.firmware.FirmwareFilePresent = false;
  op.ShowMessage(StrPrintf("文件\"%s\"没有找到，请确认！", path.c_str()));
}

bool LoadInputs(const Arguments& args, UnitWorkspace& work, Operator& op) {
  bool first = true;
  for (const auto& input : args.Inputs) {
    const bool loaded = first ? LoadObject(work.chip, *work.images, op, input)
                              : LoadMoreObject(work.chip, *work.images, op, input);
    first = false;
    if (!loaded) return false;
  }
  return true;
}

}  // namespace

std::string AppDirectory(const std::optional<std::string>& given) {
  std::string folder;
  if (given) {
    folder = *given;
  } else {
    std::error_code error;
    folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool PrepareWorkspace(const Arguments& args, Operator& op, UnitWorkspace& work) {
  work.appDir = AppDirectory(args.AppDir);
  ReadFirmwareFile(work, op);
  if (args.Chip.empty()) {
    // The search alone needs no chip and no image.
    work.images = std::make_unique<MemoryImages>(0);
    return true;
  }
  work.images = ImagesForChip(work.chip, args.Chip);
  if (!work.images) return false;
  ChipChange(work.chip, work.chip.ChipName, op,
             [&] { LoadFlashDriver(work.driver, work.chip.ChipName, work.appDir, ".", op); });
  return LoadInputs(args, work, op);
}

}  // namespace tarvek::cli
