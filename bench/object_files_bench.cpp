// Loading and writing the object-file formats for the largest chip of the catalogue (200 KB of
// main flash), and the two checksums over a full image.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/checksums.h"
#include "core/chip_selection.h"
#include "core/quiet_operator.h"
#include "files/bin_file.h"
#include "files/hex_file.h"
#include "files/object_loading.h"
#include "files/srecord_file.h"

namespace {

using namespace tarvek;

// A selected 200 KB chip with random flash content, and a scratch folder for its files.
struct Workspace {
  // Built once for all benchmarks: a scratch folder, the catalogue chip selected, its main flash
  // filled from a generator seeded with 7 so every run sees the same bytes, and the image saved in
  // all three formats for BM_Load.
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvek-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, hence the mutable string passed through
    // data().
    folder = ::mkdtemp(pattern.data());
    (void)SelectCatalogueChip(chip, *mem, "XMC1302-Q040X0200");
    std::mt19937 random(7);
    for (uint32_t i = 0; i < chip.MainFlashSize; ++i) {
      // Only the low byte of each draw is kept; image index FlashImageOffset + i holds chip
      // address FlashStartAddr + i.
      mem->FlashImage[chip.FlashImageOffset + i] = static_cast<uint8_t>(random());
    }
    chip.ObjFileLoaded = true;
    for (const auto format : {SaveFormat::Binary, SaveFormat::IntelHex, SaveFormat::SRecord}) {
      SaveMemory(chip, *mem, File(format), format);
    }
  }
  ~Workspace() { std::filesystem::remove_all(folder); }
  std::string File(SaveFormat format) const {
    // Indexed by the enumerator's integer value, so this order must follow SaveFormat and the 0,
    // 1, 2 arguments below.
    const char* names[] = {"image.bin", "image.hex", "image.s37"};
    return (folder / names[static_cast<int>(format)]).string();
  }

  std::filesystem::path folder;
  ChipDescriptor chip;
  std::unique_ptr<MemoryImages> mem = std::make_unique<MemoryImages>();
  QuietOperator op;
};

// A function-local static, so setup happens once, outside any timed loop, and the folder is
// removed at program exit.
Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

void BM_Load(benchmark::State& state) {
  auto& w = Shared();
  const auto format = static_cast<SaveFormat>(state.range(0));
  const std::string file = w.File(format);
  for (auto _ : state) {
    // Each pass reloads the same file into the shared images; bytes are counted as the main flash
    // size, not the file size.
    if (!LoadObject(w.chip, *w.mem, w.op, file)) state.SkipWithError("load refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.chip.MainFlashSize);
}
BENCHMARK(BM_Load)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"bin0_hex1_srec2"})
    ->Unit(benchmark::kMicrosecond);

void BM_Format(benchmark::State& state) {
  auto& w = Shared();
  // The address of image byte 0: with a start of 0x10001000 and an offset of 0x1000, base is
  // 0x10000000.
  const uint32_t base = w.chip.FlashStartAddr - w.chip.FlashImageOffset;
  // Any argument but 1 formats S-records.
  const bool hex = state.range(0) == 1;
  for (auto _ : state) {
    const std::string text =
        hex ? FormatHexFile(w.mem->FlashImage, base, w.chip.FlashStartAddr, w.chip.FlashEndAddr)
            : FormatSRecordFile(w.mem->FlashImage, base, w.chip.FlashStartAddr,
                                w.chip.FlashEndAddr);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.chip.MainFlashSize);
}
BENCHMARK(BM_Format)->Arg(1)->Arg(2)->ArgNames({"hex1_srec2"})->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  auto& w = Shared();
  const auto format = static_cast<SaveFormat>(state.range(0));
  const std::string file = (w.folder / "saved").string();
  // Each pass overwrites the same file, so the disk writes are included in the figure.
  for (auto _ : state) SaveMemory(w.chip, *w.mem, file, format);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.chip.MainFlashSize);
}
BENCHMARK(BM_Save)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"bin0_hex1_srec2"})
    ->Unit(benchmark::kMicrosecond);

void BM_Checksum(benchmark::State& state) {
  auto& w = Shared();
  // Spans the whole image array, not only the chip's flash; the end index is inclusive, so last +
  // 1 bytes are summed.
  const uint32_t last = static_cast<uint32_t>(MemoryImages::kFlashImageSize - 1);
  const bool chk16 = state.range(0) == 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(chk16 ? uint32_t{Chk16(w.mem->FlashImage, 0, last)}
                                   : Acc32(w.mem->FlashImage, 0, last));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (last + 1));
}
BENCHMARK(BM_Checksum)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"chk16_0_acc32_1"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
