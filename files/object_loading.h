#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chip_descriptor.h"
#include "core/memory_images.h"
#include "core/operator.h"

namespace tarvek {

// The main window's Load, Load more, Load EEP data and Save commands, after their file dialogs
// have named the file. The reader follows the extension (".HEX"; ".S19", ".S37", ".MOT"; ".BIN",
// any case). Each returns true when the file went into the images and the summary was logged,
// false when the command was refused (the reason was shown). A file that cannot be read or
// written throws FileError.

// Load: blanks both images, then loads the file.
bool LoadObject(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path);
// Load more: adds the file to what the images hold.
bool LoadMoreObject(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path);
// The files a command line names, as the window would take them: Load for the first, Load more
// for the rest. Stops at a file that is refused (Refused) or after which `abandoned` holds
// (Abandoned, as when a bad line was answered Abort).
enum class LoadRun { Loaded, Refused, Abandoned };
LoadRun LoadObjects(ChipDescriptor& chip, MemoryImages& mem, Operator& op,
                    const std::vector<std::string>& paths,
                    const std::function<bool()>& abandoned = nullptr);

// Load EEP data: blanks the data-flash image and loads the file (".S37" is not taken here).
bool LoadEepData(ChipDescriptor& chip, MemoryImages& mem, Operator& op, const std::string& path);

enum class SaveFormat { Binary, IntelHex, SRecord };

// The format a file name's extension asks for: ".bin", ".hex", ".s19"/".s37"/".mot".
std::optional<SaveFormat> SaveFormatForName(std::string_view path);

// Save memory: the whole main flash in the chosen format; does nothing before data is loaded.
bool SaveMemory(const ChipDescriptor& chip, const MemoryImages& mem, const std::string& path,
                SaveFormat format);
// Save EEP data: the data-flash image as binary, whatever the name says.
void SaveEepData(const ChipDescriptor& chip, const MemoryImages& mem, const std::string& path);

}  // namespace tarvek
