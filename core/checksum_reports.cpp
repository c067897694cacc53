/*
 * Computes the Acc32 byte sums and Chk16 check words of the main-flash and data-flash images,
 * stores them in MemoryImages and logs them through the Operator. ReportImageChecksums runs the
 * flash report, then the data-flash report when the chip has data flash, adds both sums into
 * ChipAcc32 and updates the status panels and views. The two read-back reports handle images just
 * read from a chip. The flash ranges end at PrgLast, so PrgDataSize must be set before these run.
 */
#include "core/checksum_reports.h"

#include "core/checksums.h"
#include "core/str_printf.h"

namespace tarvek {

namespace {

// Last image index of the program data, e.g. offset 4096 and PrgDataSize 8192 give 12287; a
// PrgDataSize of 0 gives 4095, a reversed range, so both sums come out 0.
uint32_t PrgLast(const ChipDescriptor& chip, const MemoryImages& mem) {
  return chip.FlashImageOffset + mem.PrgDataSize - 1;
}

}  // namespace

void ReportFlashChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op) {
  mem.FlashChk16 = Chk16(mem.FlashImage, chip.FlashImageOffset, PrgLast(chip, mem));
  mem.FlashAcc32 = Acc32(mem.FlashImage, chip.FlashImageOffset, PrgLast(chip, mem));
  // The 16-bit sum is the low half of the 32-bit sum, e.g. 0x0012ABCD gives 0xABCD.
  mem.FlashSum16 = static_cast<uint16_t>(mem.FlashAcc32);
  op.Log("");
  op.Log(StrPrintf("目标芯片Flash ACC32校验和 = 0x%08x.", mem.FlashAcc32));
}

void ReportEepChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op) {
  // With EepSize 0 the last index wraps to 0xFFFFFFFF, which is out of range, so both values would
  // be 0.
  mem.EepChk16 = Chk16(mem.EepImage, 0, chip.EepSize - 1);
  mem.EepAcc32 = Acc32(mem.EepImage, 0, chip.EepSize - 1);
  mem.EepSum16 = static_cast<uint16_t>(mem.EepAcc32);
  op.Log(StrPrintf("目标芯片EEP   ACC32校验和 = 0x%08x", mem.EepAcc32));
}

void ReportImageChecksums(const ChipDescriptor& chip, MemoryImages& mem, Operator& op) {
  ReportFlashChecksums(chip, mem, op);
  if (chip.EepSize > 0) ReportEepChecksums(chip, mem, op);
  mem.ChipAcc32 = mem.FlashAcc32 + mem.EepAcc32;
  op.Log(StrPrintf("目标芯片ACC32校验和：0x%08x", mem.ChipAcc32));
  op.SetStatusPanel(0, StrPrintf("文件校验和：0x%08x", mem.FileAcc32));
  op.SetStatusPanel(1, StrPrintf("芯片校验和：0x%08x", mem.ChipAcc32));
  op.FillFlashView(chip.FlashImageOffset, PrgLast(chip, mem));
  if (chip.EepSize > 0) op.FillEepView();
}

void ReportChipFlashRead(const ChipDescriptor& chip, MemoryImages& mem, Operator& op) {
  const uint32_t acc = Acc32(mem.FlashImage, chip.FlashImageOffset, PrgLast(chip, mem));
  op.Log(StrPrintf("读取芯片Main Flash ACC32校验和 = 0x%08x.", acc));
  // The read-back words cover the whole main flash rather than PrgDataSize, with the addresses
  // masked to image indices: a 16 KB chip gives 0x1000..0x4FFF.
  const uint32_t first = chip.FlashStartAddr & 0xFFFFFF;
  const uint32_t last = chip.FlashEndAddr & 0xFFFFFF;
  mem.FlashChk16 = Chk16(mem.FlashImage, first, last);
  mem.FlashSum16 = static_cast<uint16_t>(Acc32(mem.FlashImage, first, last));
}

void ReportChipEepRead(const ChipDescriptor& chip, MemoryImages& mem, Operator& op) {
  mem.EepChk16 = Chk16(mem.EepImage, 0, chip.EepSize - 1);
  const uint32_t acc = Acc32(mem.EepImage, 0, chip.EepSize - 1);
  mem.EepSum16 = static_cast<uint16_t>(acc);
  op.Log(StrPrintf("读取芯片EEP Data ACC32校验和 = 0x%08x.", acc));
}

}  // namespace tarvek
