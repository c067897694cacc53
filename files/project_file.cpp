#include "files/project_file.h"

#include <algorithm>
#include <string_view>

#include "core/chip_selection.h"
#include "files/file_io.h"

namespace tarvek {

// Project file layout (little-endian; offsets from the start of the file):
//     0   6  "Korvat"                     258  u32 MainFlashSize
//     6   1  format byte, 2               262  u32 EepSize
//     7   1  ChipFamilyCode               266  u32 PrgDataSize
//     8  16  text: programmer model name  270  10  0
//    24  20  text: ChipName               280  u32 FlashStartAddr
//    44  48  text: ObjFileName            284  u32 EepStartAddr
//    92  32  0                            288  u32 option region start
//   124 u32 ChipAcc32                     292  u32 second region start
//   128 u32 FileAcc32                     296  10  0
//   132 u32 EepFileAcc32                  306  u32 x6 FlashSum16 FlashChk16 EepSum16 EepChk16
//   136  20  0                                      OptSum16 OptChk16 (upper halves 0)
//   156 u32 MaxProgCount                  330  24  0
//   160 u32 FileStartAddr                 354 2049 pad, random
//   164 u32 FileEndAddr                  2403   3  "CFG" ^ 0x4B, r, 1024 bytes ^ pad[i] ^ r
//   168 u16 SnStep                       3431   3  "MFM" ^ 0x6E, then the main-flash data
//   170  86  0                                     then "EEP" ^ 0x47, u32 m, the data-flash data
//   256   1  flags                                 then u32 sum of every byte before it,
//   257   1  0                                     then 256 random bytes
// A text field holds its bytes XOR 0x5C, cut to its width, padded with (plain) zeros. A data
// section is a random byte r, then its bytes in groups of 1024, byte j of a group XOR pad[j] XOR
// r, with a fresh r after every full group (also after the last). Random bytes are 0..254.

namespace {

constexpr std::string_view kMagic = "Korvat";
constexpr uint8_t kFormat = 2;
constexpr uint8_t kTextKey = 0x5C;
constexpr size_t kPadSize = 2049;
constexpr size_t kGroupSize = 1024;
constexpr size_t kTrailingRandomBytes = 256;
constexpr size_t kTagSize = 3;
constexpr size_t kCountSize = 4;
constexpr size_t kSumSize = 4;
constexpr size_t kHeaderSize = 354;

struct Tag {
  std::string_view text;
  uint8_t key;
};
constexpr Tag kConfigTag{"CFG", 0x4B};
constexpr Tag kFlashTag{"MFM", 0x6E};
constexpr Tag kEepTag{"EEP", 0x47};

uint8_t RandomByte(RandomSource& random) {
  return static_cast<uint8_t>(random.Random(255));
}

class Writer {
 public:
  explicit Writer(RandomSource& random) : random_(random) {}

  void Byte(uint8_t b) {
    out_.push_back(static_cast<char>(b));
    sum_ += b;
  }
  void Zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(0);
  }
  void U16(uint16_t v) {
    Byte(static_cast<uint8_t>(v & 0xFFu));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>((v >> (8 * i)) & 0xFFu));
  }
  void Text(const std::string& text, size_t width) {
    const size_t n = std::min(text.size(), width);
    for (size_t i = 0; i < n; ++i) Byte(static_cast<uint8_t>(text[i]) ^ kTextKey);
    Zeros(width - n);
  }
  void TagBytes(const Tag& tag) {
    for (const char c : tag.text) Byte(static_cast<uint8_t>(c) ^ tag.key);
  }
  uint8_t Random() {
    const uint8_t r = RandomByte(random_);
    Byte(r);
    return r;
  }
  void Masked(std::span<const uint8_t> data, std::span<const uint8_t> pad) {
    uint8_t r = Random();
    for (size_t i = 0; i < data.size(); ++i) {
      Byte(data[i] ^ pad[i % kGroupSize] ^ r);
      if ((i + 1) % kGroupSize == 0) r = Random();
    }
  }
  // The sum is not part of itself, nor are the bytes after it.
  void SumAndTail() {
    const uint32_t sum = sum_;
    U32(sum);
    for (size_t i = 0; i < kTrailingRandomBytes; ++i) Random();
  }

  std::string Take() { return std::move(out_); }

 private:
  RandomSource& random_;
  std::string out_;
  uint32_t sum_ = 0;
};

// Reads forward and sums what it reads. A file that ends early reads as zeros from there on and
// is noted as short: its sum can never be taken as good.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t Byte() {
    if (pos_ >= bytes_.size()) {
      short_ = true;
      return 0;
    }
    const uint8_t b = bytes_[pos_++];
    sum_ += b;
    return b;
  }
  void Skip(size_t n) {
    for (size_t i = 0; i < n; ++i) Byte();
  }
  uint16_t U16() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  // A text ends at its first zero byte; the rest of the field is read and dropped.
  std::string Text(size_t width) {
    std::string text;
    bool ended = false;
    for (size_t i = 0; i < width; ++i) {
      const uint8_t b = Byte();
      if (b == 0) ended = true;
      if (!ended) text.push_back(static_cast<char>(b ^ kTextKey));
    }
    return text;
  }
  bool TagMatches(const Tag& tag) {
    bool match = true;
    for (const char c : tag.text) match = (Byte() ^ tag.key) == static_cast<uint8_t>(c) && match;
    return match;
  }
  void Masked(std::span<uint8_t> data, std::span<const uint8_t> pad) {
    uint8_t r = Byte();
    for (size_t i = 0; i < data.size(); ++i) {
      data[i] = Byte() ^ pad[i % kGroupSize] ^ r;
      if ((i + 1) % kGroupSize == 0) r = Byte();
    }
  }
  // The stored sum, read past the running one.
  uint32_t StoredSum() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (pos_ < bytes_.size()) {
        b = bytes_[pos_++];
      } else {
        short_ = true;
      }
      v |= uint32_t{b} << (8 * i);
    }
    return v;
  }

  uint32_t Sum() const { return sum_; }
  bool Short() const { return short_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  uint32_t sum_ = 0;
  bool short_ = false;
};

bool Fits(uint64_t offset, uint64_t count, size_t size) {
  return offset + count <= size;
}

// Masked data as the file holds it: a random byte first, the data, and a random byte after each
// full group.
uint64_t MaskedSize(uint32_t count) {
  return 1 + uint64_t{count} + count / kGroupSize;
}

}  // namespace

const char* ProjectReadMessage(int code) {
  switch (code) {
    case kProjectLoaded:
      return "工程文件已成功加载！";
    case kProjectNotKorvat:
      return "不是有效的Korvat工程文件！";
    default:
      return "工程文件数据被破坏！";
  }
}

std::string ProjectModelName(uint8_t /*familyCode*/) {
  // Only the XMC1000 family ('X') is known here; it takes the default name.
  return "TarvekXXX";
}

uint64_t ProjectFileSize(uint32_t prgDataSize, uint32_t eepCount) {
  return kHeaderSize + kPadSize + kTagSize + 1 + kGroupSize + kTagSize + MaskedSize(prgDataSize) +
         kTagSize + kCountSize + (eepCount > 0 ? MaskedSize(eepCount) : 0) + kSumSize +
         kTrailingRandomBytes;
}

uint64_t LargestProjectFileSize() {
  return ProjectFileSize(LargestCatalogueFlashSize(), 0);
}

std::string EncodeProjectFile(const ProjectJob& job, RandomSource& random) {
  Writer w(random);
  std::array<uint8_t, kPadSize> pad{};
  for (auto& b : pad) b = RandomByte(random);

  for (const char c : kMagic) w.Byte(static_cast<uint8_t>(c));
  w.Byte(kFormat);
  w.Byte(job.ChipFamilyCode);
  w.Text(ProjectModelName(job.ChipFamilyCode), 16);
  w.Text(job.ChipName, 20);
  w.Text(job.ObjFileName, 48);
  w.Zeros(32);
  w.U32(job.ChipAcc32);
  w.U32(job.FileAcc32);
  w.U32(job.EepFileAcc32);
  w.Zeros(20);
  w.U32(job.MaxProgCount);
  w.U32(job.FileStartAddr);
  w.U32(job.FileEndAddr);
  w.U16(job.SnStep);
  w.Zeros(86);
  w.Byte(job.Flags);
  w.Byte(0);
  w.U32(job.MainFlashSize);
  w.U32(job.EepSize);
  w.U32(static_cast<uint32_t>(job.FlashData.size()));
  w.Zeros(10);
  w.U32(job.FlashStartAddr);
  w.U32(job.EepStartAddr);
  w.U32(job.OptionStartAddr);
  w.U32(job.SecondRegionStartAddr);
  w.Zeros(10);
  for (const uint16_t check :
       {job.FlashSum16, job.FlashChk16, job.EepSum16, job.EepChk16, job.OptSum16, job.OptChk16}) {
    w.U32(check);
  }
  w.Zeros(24);
  for (const uint8_t b : pad) w.Byte(b);

  w.TagBytes(kConfigTag);
  const uint8_t r = w.Random();
  for (size_t i = 0; i < job.ConfigBlock.size(); ++i) w.Byte(job.ConfigBlock[i] ^ pad[i] ^ r);

  w.TagBytes(kFlashTag);
  w.Masked(job.FlashData, pad);

  w.TagBytes(kEepTag);
  w.U32(static_cast<uint32_t>(job.EepData.size()));
  if (!job.EepData.empty()) w.Masked(job.EepData, pad);

  w.SumAndTail();
  return w.Take();
}

ProjectReadResult DecodeProjectFile(std::span<const uint8_t> bytes,
                                    const ProjectImageLimits& limits) {
  ProjectReadResult result;
  ProjectJob& job = result.job;
  Reader in(bytes);

  bool korvat = true;
  for (const char c : kMagic) korvat = in.Byte() == static_cast<uint8_t>(c) && korvat;
  if (!korvat) {
    result.code = kProjectNotKorvat;
    return result;
  }

  in.Byte();  // the format byte tells nothing a reader needs
  job.ChipFamilyCode = in.Byte();
  job.ModelName = in.Text(16);
  job.ChipName = in.Text(20);
  job.ObjFileName = in.Text(48);
  in.Skip(32);
  job.ChipAcc32 = in.U32();
  job.FileAcc32 = in.U32();
  job.EepFileAcc32 = in.U32();
  in.Skip(20);
  job.MaxProgCount = in.U32();  // kept for show; the job's own count comes from the block
  job.FileStartAddr = in.U32();
  job.FileEndAddr = in.U32();
  job.SnStep = in.U16();
  in.Skip(86);
  job.Flags = in.Byte();
  in.Byte();
  job.MainFlashSize = in.U32();
  job.EepSize = in.U32();
  const uint32_t prgDataSize = in.U32();
  in.Skip(10);
  job.FlashStartAddr = in.U32();
  job.EepStartAddr = in.U32();
  job.OptionStartAddr = in.U32();
  job.SecondRegionStartAddr = in.U32();
  in.Skip(10);
  for (uint16_t* check : {&job.FlashSum16, &job.FlashChk16, &job.EepSum16, &job.EepChk16,
                          &job.OptSum16, &job.OptChk16}) {
    *check = static_cast<uint16_t>(in.U32() & 0xFFFFu);
  }
  in.Skip(24);
  std::array<uint8_t, kPadSize> pad{};
  for (auto& b : pad) b = in.Byte();

  int code = kProjectLoaded;
  if (in.TagMatches(kConfigTag)) {
    const uint8_t r = in.Byte();
    for (size_t i = 0; i < job.ConfigBlock.size(); ++i) job.ConfigBlock[i] = in.Byte() ^ pad[i] ^ r;
  } else {
    code = kProjectBadConfig;
  }

  if (in.TagMatches(kFlashTag)) {
    // The data and the whole main flash must lie in the image the job is applied to; nothing
    // past a refused count is read.
    const uint32_t offset = job.FlashImageOffset();
    if (!Fits(offset, prgDataSize, limits.flashImageSize) ||
        !Fits(offset, job.MainFlashSize, limits.flashImageSize)) {
      result.code = kProjectBadFlash;
      return result;
    }
    job.FlashData.resize(prgDataSize);
    in.Masked(job.FlashData, pad);
  } else {
    code = kProjectBadFlash;
  }

  if (in.TagMatches(kEepTag)) {
    const uint32_t count = in.U32();
    if (!Fits(0, count, limits.eepImageSize) || !Fits(0, job.EepSize, limits.eepImageSize)) {
      result.code = kProjectBadEep;
      return result;
    }
    job.EepData.resize(count);
    if (count > 0) in.Masked(job.EepData, pad);
  } else {
    code = kProjectBadEep;
  }

  const uint32_t stored = in.StoredSum();
  if (code == kProjectLoaded && (in.Short() || stored != in.Sum())) code = kProjectBadSum;
  result.code = code;
  return result;
}

void WriteProjectFile(const std::string& path, const ProjectJob& job, RandomSource& random) {
  WriteWholeFile(path, EncodeProjectFile(job, random));
}

ProjectReadResult ReadProjectFile(const std::string& path, const ProjectImageLimits& limits) {
  const std::optional<std::string> content = ReadRegularFile(path, LargestProjectFileSize());
  if (!content) return ProjectReadResult{.code = kProjectNoFile, .job = {}};
  return DecodeProjectFile(
      std::span(reinterpret_cast<const uint8_t*>(content->data()), content->size()), limits);
}

}  // namespace tarvek
