#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/chip_descriptor.h"
#include "core/job_settings.h"
#include "core/memory_images.h"
#include "core/operator.h"
#include "link/operation_context.h"
#include "link/unit_link.h"
#include "station/job_controls.h"

namespace tarvek {

inline constexpr const char* kSelectChipAndLoadFirst = "请先选择芯片并加载数据文件！";
inline constexpr const char* kEnterFixedSnData = "请输入有效的序列号数据!";
inline constexpr const char* kAddressOutOfChipMemory = "Address is out of Chip Memory!";

// The serial number edit's text: "0x%08x", or "%u" when shown in decimal (ChkBoxSNDP).
std::string SerialNumberText(uint32_t value, bool decimal);

// ChkBoxSNDP's click: the number in `text` (read as a 64-bit integer, low 32 bits kept) written
// the way the box now asks for. A text that is no number raises IntegerConversionError.
std::string SerialNumberTextShownAs(std::string_view text, bool decimal);

// A serial number's four bytes in address order: most significant first when big-endian.
std::array<uint8_t, 4> SerialNumberBytes(uint32_t value, bool bigEndian);

// Download with the serial number on: the refusal text when the number's four bytes do not lie in
// the main flash, where no unit could write it.
std::optional<std::string> OfflineSerialNumberRefusal(const ChipDescriptor& chip,
                                                      const JobSettings& job);

// The serial numbers of one Auto Program or Program command.
//
// Each unit the command starts gets a number of its own: the k-th unit started (k from 0)
// programs SnValue + k x SnStep into its copy of the main flash (its patch in UnitLink), its job
// settings carry the checksums of those bytes and its verify compares the chip with them. Every
// other byte is the image's, the same for all units. Once the units are started, SnValue moves on
// past every number handed out, whether or not its chip is finished later, so no number is given
// twice.
//
// The image stays as it was loaded: a number handed out never stays behind in it, where a later
// run without numbering, a download or a saved file would give it to more chips. Without on-line
// numbering (CheckBoxSN or ChkBoxPCSN unchecked) every unit started programs the image as it
// stands, and a patch left from an earlier run is dropped.
class OnlineSerialNumbers {
 public:
  // Reads the number (SNEdit1) and its address (AddrEdit) when on-line numbering is on; a text
  // that is no number raises IntegerConversionError before anything has changed.
  explicit OnlineSerialNumbers(const JobControls& controls);

  bool On() const { return on_; }
  uint32_t First() const { return first_; }
  uint32_t Address() const { return address_; }
  uint16_t Step() const { return step_; }
  // The ledger found the first number taken: the run hands out numbers from `first` instead.
  void ContinueFrom(uint32_t first) { first_ = first; }
  // The number unit `unit` was given by StartUnits (empty: none).
  std::optional<uint32_t> Given(int unit) const { return given_[unit]; }

  // After the command's checks and BuildJobSettings, which gives the increment. With numbering
  // on: false after a message when the number's bytes do not all lie in the data the units
  // program (PrgDataSize bytes from the flash start).
  bool Prepare(const ChipDescriptor& chip, const MemoryImages& images, const JobSettings& job,
               Operator& op);

  // Starts `starter` on every connected idle unit as StartOnIdleUnits does, each unit first
  // given its own number (or the plain image); then SnValue, SNEdit1's text and the operator's
  // display move past the numbers handed out.
  void StartUnits(const OperationContext& ctx, std::optional<uint8_t> autoSeq,
                  const std::function<void(int unit)>& starter, JobControls& controls,
                  JobSettings& job);

  // Numbers handed out so far.
  uint32_t HandedOut() const { return handedOut_; }

 private:
  bool on_ = false;
  bool bigEndian_ = true;
  uint32_t first_ = 0;
  uint32_t address_ = 0;
  uint16_t step_ = 0;
  uint32_t handedOut_ = 0;
  PerUnit<std::optional<uint32_t>> given_{};
};

// What a unit's serial-number patch was made from: the chip, the programmed bytes of the main
// flash image and the serial-number controls (the number itself included). A patch made for
// another key describes a job that is no longer loaded: a Verify against it would pass chips that
// do not hold the loaded job.
size_t NumberedJobKey(const ChipDescriptor& chip, const MemoryImages& images,
                      const JobControls& controls);

// The fixed serial-number data dialog (ButtonCfgSN).
enum class FixedDataRegion { Main, Eep };
enum class FixedDataFormat { Text, Hex };

// The button's precondition: false after the warning when no chip is selected or no data loaded.
bool CanSetFixedSnData(const ChipDescriptor& chip, Operator& op);

// The address the dialog shows for a region: the start of the main flash or of the data flash.
uint32_t FixedDataRegionStart(const ChipDescriptor& chip, FixedDataRegion region);

// The bytes of the data text: one byte per character (its code) for text data; for hexadecimal
// data one byte per blank-separated token, each of its characters shifting in one digit
// (0-9, A-F, a-f; anything else counts as 0), so a token keeps its last two digits.
std::vector<uint8_t> FixedSnDataBytes(std::string_view text, FixedDataFormat format);

// OK with a data text that is not empty: writes `data` from the address in `addressText` into the
// region's image and redraws what shows it. Data that would not lie wholly inside the region (or
// a data-flash region the chip does not have) is refused with "Address is out of Chip Memory!"
// and nothing is written. An address text that is no number raises IntegerConversionError.
// True when the data was written.
bool WriteFixedSnData(const ChipDescriptor& chip, MemoryImages& images, Operator& op,
                      FixedDataRegion region, std::string_view addressText,
                      std::span<const uint8_t> data);

// After the dialog closed, by OK or Cancel: the programming size, the checksums, the log lines
// and the status bar follow the images again.
void FixedSnDataDialogClosed(const ChipDescriptor& chip, MemoryImages& images, Operator& op);

}  // namespace tarvek
