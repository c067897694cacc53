// The project file byte by byte: its layout, the round trip, and the files it must refuse.
#include "files/project_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "files/file_error.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// A generator that walks through its range in a fixed, reproducible order.
class CountingRandom : public RandomSource {
 public:
  // The start value seeds the counter, so two generators built with different starts, as in
  // TwoSavesOfOneJobDifferButReadTheSame, hand the encoder different byte streams.
  explicit CountingRandom(uint32_t start = 0) : next_(start) {}
  uint32_t Random(uint32_t range) override {
    // Each call with a non-zero range returns (n * 37 + 11) % range for the n-th call and then
    // advances n. A range of 0 returns 0 without advancing. With range 255, the first calls give
    // 11, 48 and 85.
    return range == 0 ? 0 : (next_++ * 37u + 11u) % range;
  }

 private:
  uint32_t next_;
};

// The span points into s's own storage, so s must outlive it. A temporary passed straight into
// DecodeProjectFile lives to the end of that full expression.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads four bytes as a little-endian value, low byte first, without bounds checks, so at + 4 must
// not pass s.size(). The bytes 44 33 22 11 read as 0x11223344.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
  return v;
}

// Writes v low byte first, the inverse of U32At. It also has no bounds check.
void PutU32At(std::string& s, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The stored sum sits before the 256 trailing bytes; puts the right one back after a patch.
void Resum(std::string& s) {
  // The stored sum sits in the four bytes just before the 256 trailing bytes, 260 bytes from the
  // end.
  const size_t at = s.size() - 256 - 4;
  uint32_t sum = 0;
  // Every byte before the sum is added as an unsigned value, and the total wraps modulo 2^32.
  for (size_t i = 0; i < at; ++i) sum += static_cast<uint8_t>(s[i]);
  PutU32At(s, at, sum);
}

// Every field gets a value of its own, so a field read from the wrong offset shows. FileEndAddr
// 0x10001BB7 is FileStartAddr + 3000 - 1, which matches the default 3000 flash bytes. Flash bytes
// are i * 13 + 1 and data-flash bytes are i ^ 0xA5, so neighbouring bytes differ.
ProjectJob SampleJob(size_t flashBytes = 3000, size_t eepBytes = 0) {
  ProjectJob job;
  job.ChipFamilyCode = 0x58;
  job.ModelName = "TarvekXXX";
  job.ChipName = "XMC1404-F064X0064";
  job.ObjFileName = "firmware.hex";
  job.ChipAcc32 = 0x11223344;
  job.FileAcc32 = 0x55667788;
  job.EepFileAcc32 = 0x99AABBCC;
  job.MaxProgCount = 1234;
  job.FileStartAddr = 0x10001000;
  job.FileEndAddr = 0x10001BB7;
  job.SnStep = 7;
  job.Flags = kProjectFlagDecimalSerial | kProjectFlagPcSerial | kProjectFlagFlashDriver;
  job.MainFlashSize = 0x10000;
  job.EepSize = 0;
  job.FlashStartAddr = 0x10001000;
  job.EepStartAddr = 0xFFFFFFFF;
  job.OptionStartAddr = 0x1FFFF800;
  job.SecondRegionStartAddr = 0;
  job.FlashSum16 = 0x0102;
  job.FlashChk16 = 0x0304;
  job.EepSum16 = 0x0506;
  job.EepChk16 = 0x0708;
  job.OptSum16 = 0x090A;
  job.OptChk16 = 0x0B0C;
  for (size_t i = 0; i < job.ConfigBlock.size(); ++i)
    job.ConfigBlock[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < flashBytes; ++i) job.FlashData.push_back(static_cast<uint8_t>(i * 13 + 1));
  for (size_t i = 0; i < eepBytes; ++i) job.EepData.push_back(static_cast<uint8_t>(i ^ 0xA5));
  return job;
}

// Each field uses EXPECT rather than ASSERT, so one failing run reports every field that differs.
void ExpectSameJob(const ProjectJob& a, const ProjectJob& b) {
  EXPECT_EQ(a.ChipFamilyCode, b.ChipFamilyCode);
  EXPECT_EQ(a.ModelName, b.ModelName);
  EXPECT_EQ(a.ChipName, b.ChipName);
  EXPECT_EQ(a.ObjFileName, b.ObjFileName);
  EXPECT_EQ(a.ChipAcc32, b.ChipAcc32);
  EXPECT_EQ(a.FileAcc32, b.FileAcc32);
  EXPECT_EQ(a.EepFileAcc32, b.EepFileAcc32);
  EXPECT_EQ(a.MaxProgCount, b.MaxProgCount);
  EXPECT_EQ(a.FileStartAddr, b.FileStartAddr);
  EXPECT_EQ(a.FileEndAddr, b.FileEndAddr);
  EXPECT_EQ(a.SnStep, b.SnStep);
  EXPECT_EQ(a.Flags, b.Flags);
  EXPECT_EQ(a.MainFlashSize, b.MainFlashSize);
  EXPECT_EQ(a.EepSize, b.EepSize);
  EXPECT_EQ(a.FlashStartAddr, b.FlashStartAddr);
  EXPECT_EQ(a.EepStartAddr, b.EepStartAddr);
  EXPECT_EQ(a.OptionStartAddr, b.OptionStartAddr);
  EXPECT_EQ(a.SecondRegionStartAddr, b.SecondRegionStartAddr);
  EXPECT_EQ(a.FlashSum16, b.FlashSum16);
  EXPECT_EQ(a.FlashChk16, b.FlashChk16);
  EXPECT_EQ(a.EepSum16, b.EepSum16);
  EXPECT_EQ(a.EepChk16, b.EepChk16);
  EXPECT_EQ(a.OptSum16, b.OptSum16);
  EXPECT_EQ(a.OptChk16, b.OptChk16);
  EXPECT_EQ(a.ConfigBlock, b.ConfigBlock);
  EXPECT_EQ(a.FlashData, b.FlashData);
  EXPECT_EQ(a.EepData, b.EepData);
}

// Byte kPad + i is the pad byte that masks byte i of each 1024-byte group.
constexpr size_t kPad = 354;
// The CFG tag is 3 bytes at 2403, its random byte is at 2406, and the 1024 config bytes run from
// 2407 to 3430.
constexpr size_t kCfgTag = 2403;
// 2407 + 1024 = 3431 is the offset where the MFM tag follows the config block.
constexpr size_t kMfmTag = 3431;

TEST(ProjectFile, HeaderFieldsSitAtTheirOffsetsWithTextsMaskedAndPaddedPlain) {
  CountingRandom random;
  const ProjectJob job = SampleJob();
  const std::string f = EncodeProjectFile(job, random);
  // The file must open with these six plain bytes, which the reader checks first.
  EXPECT_EQ(f.substr(0, 6), "Korvat");
  EXPECT_EQ(f[6], 2);
  EXPECT_EQ(static_cast<uint8_t>(f[7]), 0x58);
  // "TarvekXXX" masked with 0x5C, then seven plain zeros.
  EXPECT_EQ(static_cast<uint8_t>(f[8]), 'T' ^ 0x5C);
  EXPECT_EQ(static_cast<uint8_t>(f[16]), 'X' ^ 0x5C);
  // ModelName fills 8..23, with its nine characters masked and the seven unused bytes left as
  // plain zeros rather than masked zeros.
  EXPECT_EQ(f.substr(17, 7), std::string(7, '\0'));
  // ChipName starts at 24. ObjFileName starts at 44, so ChipName is 20 bytes wide.
  EXPECT_EQ(static_cast<uint8_t>(f[24]), 'X' ^ 0x5C);
  EXPECT_EQ(static_cast<uint8_t>(f[44]), 'f' ^ 0x5C);
  // ObjFileName's 12 characters end at 55, and the zero padding runs to 91, a 48-byte field.
  EXPECT_EQ(f.substr(56, 36), std::string(36, '\0'));
  const struct {
    size_t offset;
    uint32_t value;
  } fields[] = {{124, job.ChipAcc32},
                {128, job.FileAcc32},
                {132, job.EepFileAcc32},
                {136, 0},
                {156, job.MaxProgCount},
                {160, job.FileStartAddr},
                {164, job.FileEndAddr},
                {168, job.SnStep},
                {256, job.Flags},
                {258, job.MainFlashSize},
                {262, job.EepSize},
                {266, 3000},
                {280, job.FlashStartAddr},
                {284, job.EepStartAddr},
                {288, job.OptionStartAddr},
                {292, 0},
                {306, job.FlashSum16},
                {310, job.FlashChk16},
                {314, job.EepSum16},
                {318, job.EepChk16},
                {322, job.OptSum16},
                {326, job.OptChk16},
                {330, 0}};
  for (const auto& field : fields) {
    SCOPED_TRACE(field.offset);
    // SnStep at 168 and Flags at 256 are two-byte fields with other data right after them, so only
    // their low 16 bits are compared. Flags is followed by MainFlashSize at 258.
    const uint32_t mask = field.offset == 168 ? 0xFFFF : field.offset == 256 ? 0xFFFF : 0xFFFFFFFF;
    EXPECT_EQ(U32At(f, field.offset) & mask, field.value);
  }
}

TEST(ProjectFile, SectionsAreTaggedAndMaskedWithThePadAndAFreshByteAfterEveryFullGroup) {
  CountingRandom random;
  const ProjectJob job = SampleJob(2048, 1500);
  const std::string f = EncodeProjectFile(job, random);
  const auto at = [&](size_t i) { return static_cast<uint8_t>(f[i]); };
  const auto pad = [&](size_t i) { return at(kPad + i); };
  EXPECT_EQ(at(kCfgTag), 'C' ^ 0x4B);
  EXPECT_EQ(at(kCfgTag + 2), 'G' ^ 0x4B);
  // The byte after the 3-byte tag is a fresh random byte that masks the whole group together with
  // the pad.
  const uint8_t r = at(2406);
  for (const size_t i : {0, 5, 511, 1023}) EXPECT_EQ(at(2407 + i), job.ConfigBlock[i] ^ pad(i) ^ r);

  EXPECT_EQ(at(kMfmTag), 'M' ^ 0x6E);
  // 2048 bytes: r0, 1024 bytes, r1, 1024 bytes, r2, then the EEP tag.
  const size_t data = kMfmTag + 3;
  // A 2048-byte section is one random byte, then 1024 data bytes and a fresh byte, then 1024 data
  // bytes and a fresh byte. That is 1 + 2048 + 2 bytes before the EEP tag.
  const size_t eepTag = data + 1 + 2048 + 2;
  EXPECT_EQ(at(eepTag), 'E' ^ 0x47);
  EXPECT_EQ(at(eepTag + 2), 'P' ^ 0x47);
  const uint8_t r0 = at(data);
  const uint8_t r1 = at(data + 1 + 1024);
  EXPECT_EQ(at(data + 1), job.FlashData[0] ^ pad(0) ^ r0);
  EXPECT_EQ(at(data + 1024), job.FlashData[1023] ^ pad(1023) ^ r0);
  // The pad restarts at pad(0) with each group, while the random byte changes.
  EXPECT_EQ(at(data + 1026), job.FlashData[1024] ^ pad(0) ^ r1);
  // The fresh bytes sit 1025 bytes apart, at data, data + 1025 and data + 2050.
  for (size_t i = 0; i < 3; ++i) EXPECT_LT(at(data + i * 1025), 255);  // random bytes are 0..254

  // The EEP tag carries a 4-byte little-endian count of data-flash bytes.
  EXPECT_EQ(U32At(f, eepTag + 3), 1500u);
  const size_t eep = eepTag + 7;
  EXPECT_EQ(at(eep + 1), job.EepData[0] ^ pad(0) ^ at(eep));
  // The 1500 bytes are one full group of 1024 followed by 476 bytes. Only the full group earns a
  // trailing fresh byte, so the section is 1 + 1500 + 1 bytes.
  const size_t sumAt = eep + 1 + 1500 + 1;
  ASSERT_EQ(f.size(), sumAt + 4 + 256);
  uint32_t sum = 0;
  for (size_t i = 0; i < sumAt; ++i) sum += at(i);
  EXPECT_EQ(U32At(f, sumAt), sum);
}

// An empty data-flash section is its 3-byte tag and a zero count, with no random byte. The sum
// follows 7 bytes after the tag.
TEST(ProjectFile, WithoutDataFlashTheEepSectionIsItsTagAndAZeroCount) {
  CountingRandom random;
  const std::string f = EncodeProjectFile(SampleJob(1024), random);
  const size_t eepTag = kMfmTag + 3 + 1 + 1024 + 1;
  EXPECT_EQ(static_cast<uint8_t>(f[eepTag]), 'E' ^ 0x47);
  EXPECT_EQ(U32At(f, eepTag + 3), 0u);
  EXPECT_EQ(f.size(), eepTag + 7 + 4 + 256);
}

TEST(ProjectFile, EverySizeRoundTrips) {
  // The sizes sit on either side of the 1024-byte group boundary, including empty sections and a
  // full 64 KB of flash.
  for (const auto& [flash, eep] : {std::pair<size_t, size_t>{0, 0},
                                   {1, 0},
                                   {1023, 1},
                                   {1024, 1024},
                                   {1025, 2049},
                                   {65536, 0}}) {
    SCOPED_TRACE(std::to_string(flash) + "/" + std::to_string(eep));
    CountingRandom random;
    ProjectJob job = SampleJob(flash, eep);
    // EepSize 4096 is at least every data-flash count in this list.
    job.EepSize = 4096;
    const ProjectReadResult read = DecodeProjectFile(Bytes(EncodeProjectFile(job, random)));
    ASSERT_EQ(read.code, kProjectLoaded);
    ExpectSameJob(read.job, job);
  }
}

// Only the masking bytes depend on the generator, so the two files have one length but different
// bytes, and both decode to the same job.
TEST(ProjectFile, TwoSavesOfOneJobDifferButReadTheSame) {
  CountingRandom first(0);
  CountingRandom second(1000);
  const ProjectJob job = SampleJob(5000, 100);
  const std::string a = EncodeProjectFile(job, first);
  const std::string b = EncodeProjectFile(job, second);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  const ProjectReadResult ra = DecodeProjectFile(Bytes(a));
  const ProjectReadResult rb = DecodeProjectFile(Bytes(b));
  ASSERT_EQ(ra.code, kProjectLoaded);
  ASSERT_EQ(rb.code, kProjectLoaded);
  ExpectSameJob(ra.job, rb.job);
}

TEST(ProjectFile, TextsAreCutToTheirWidthAndEndAtAByteEqualToTheKey) {
  CountingRandom random;
  ProjectJob job = SampleJob();
  job.ChipName = "XMC1100-T016F0008-LONGER-THAN-TWENTY";
  // A character equal to the 0x5C mask becomes a zero byte once masked, so the reader ends the
  // text there and reads "ab".
  job.ObjFileName = std::string("ab\\cd.hex");  // '\\' is 0x5C, the key: written as zero
  const ProjectReadResult read = DecodeProjectFile(Bytes(EncodeProjectFile(job, random)));
  ASSERT_EQ(read.code, kProjectLoaded);
  // The 36-character name keeps only the first 20 characters, the width of the ChipName field.
  EXPECT_EQ(read.job.ChipName, "XMC1100-T016F0008-LO");
  EXPECT_EQ(read.job.ObjFileName, "ab");
}

TEST(ProjectFile, OneChangedByteAnywhereBeforeTheSumIsRefused) {
  CountingRandom random;
  const std::string good = EncodeProjectFile(SampleJob(3000, 40), random);
  // The sum starts 260 bytes from the end, just before the 256 trailing bytes.
  const size_t sumAt = good.size() - 260;
  std::vector<size_t> offsets = {
      6,    7,    8,    30,   100,        124,        157,        168,        256,      258,
      262,  266,  267,  269,  280,        282,        284,        306,        354,      1000,
      2402, 2403, 2404, 2405, 2406,       2407,       3000,       3430,       3431,     3433,
      3434, 3435, 4459, 4460, sumAt - 48, sumAt - 44, sumAt - 41, sumAt - 40, sumAt - 1};
  // Every 97th offset is added on top of the chosen ones, so every region before the sum is hit.
  for (size_t at = 6; at < sumAt; at += 97) offsets.push_back(at);
  for (const size_t at : offsets) {
    SCOPED_TRACE(at);
    // Flipping the low bit, the high bit and the whole byte changes the sum by different amounts
    // each time.
    for (const int flip : {0x01, 0x80, 0xFF}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ flip);
      const ProjectReadResult read = DecodeProjectFile(Bytes(bad));
      EXPECT_NE(read.code, kProjectLoaded);
      // The codes differ by position, but every code here maps to the same message text.
      EXPECT_STREQ(ProjectReadMessage(read.code), "工程文件数据被破坏！");
    }
  }
  // The trailing bytes are not read.
  std::string tail = good;
  // Bytes after the sum lie outside what the sum covers.
  tail[good.size() - 1] ^= 0x55;
  EXPECT_EQ(DecodeProjectFile(Bytes(tail)).code, kProjectLoaded);
}

TEST(ProjectFile, ReadResultsNameWhatWasWrong) {
  CountingRandom random;
  const std::string good = EncodeProjectFile(SampleJob(3000), random);
  const auto patched = [&](size_t at, uint8_t flip) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ flip);
    return DecodeProjectFile(Bytes(bad)).code;
  };
  // Flipping 0x20 changes the case of the first letter, and that alone is enough to be refused.
  EXPECT_EQ(patched(0, 0x20), kProjectNotKorvat);
  EXPECT_EQ(patched(5, 0x01), kProjectNotKorvat);
  // A wrong tag leaves its section unread: the reader does not find its place again, so the
  // later tags fail too and the last failure is the one returned.
  EXPECT_EQ(patched(kCfgTag + 1, 0x01), kProjectBadEep);
  EXPECT_EQ(patched(kMfmTag, 0x01), kProjectBadEep);
  EXPECT_EQ(patched(kMfmTag + 3 + 1 + 3000 + 2, 0x01), kProjectBadEep);
  // size - 300 lies 40 bytes before the sum, inside the flash data and before the EEP tag. Only
  // the sum can catch a change there.
  EXPECT_EQ(patched(good.size() - 300, 0x01), kProjectBadSum);
  EXPECT_STREQ(ProjectReadMessage(kProjectNotKorvat), "不是有效的Korvat工程文件！");
  EXPECT_STREQ(ProjectReadMessage(kProjectLoaded), "工程文件已成功加载！");
}

TEST(ProjectFile, AFileThatEndsEarlyIsNeverTakenAsWhole) {
  CountingRandom random;
  const std::string good = EncodeProjectFile(SampleJob(2000), random);
  for (const size_t length : {size_t{0}, size_t{3}, size_t{6}, size_t{300}, size_t{2403},
                              size_t{3500}, good.size() - 262, good.size() - 257}) {
    SCOPED_TRACE(length);
    EXPECT_NE(DecodeProjectFile(Bytes(good.substr(0, length))).code, kProjectLoaded);
  }
  // The file ends right after the sum, with no trailing bytes, and still loads.
  EXPECT_EQ(DecodeProjectFile(Bytes(good.substr(0, good.size() - 256))).code, kProjectLoaded);
}

// A hostile file with a good sum: the counts and addresses that decide where data goes must fit
// the images, or nothing is accepted.
TEST(ProjectFile, CountsAndAddressesThatDoNotFitTheImagesAreRefusedWhateverTheSum) {
  // The flash image is 0x1000 + 4096 bytes. A start of 0x10001000 with 4096 bytes of main flash
  // ends exactly at that size.
  const ProjectImageLimits small{.flashImageSize = 0x1000 + 4096, .eepImageSize = 2048};
  struct Case {
    const char* what;
    size_t flashBytes;
    size_t eepBytes;
    uint32_t mainFlashSize;
    uint32_t flashStart;
    uint32_t eepSize;
    int code;
  };
  const Case cases[] = {
      {"everything fits exactly", 4096, 2048, 4096, 0x10001000, 2048, kProjectLoaded},
      {"data one byte past the image", 4097, 0, 4096, 0x10001000, 0, kProjectBadFlash},
      {"main flash past the image", 1024, 0, 4097, 0x10001000, 0, kProjectBadFlash},
      {"flash start moved up", 1024, 0, 4096, 0x10001400, 0, kProjectBadFlash},
      {"flash start at the top of the offset range", 1024, 0, 1024, 0x100FFC00, 0,
       kProjectBadFlash},
      {"data-flash data past its image", 1024, 2049, 4096, 0x10001000, 0, kProjectBadEep},
      {"data-flash size past its image", 1024, 0, 4096, 0x10001000, 2049, kProjectBadEep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingRandom random;
    ProjectJob job = SampleJob(c.flashBytes, c.eepBytes);
    job.MainFlashSize = c.mainFlashSize;
    job.FlashStartAddr = c.flashStart;
    job.EepSize = c.eepSize;
    const std::string f = EncodeProjectFile(job, random);
    // Each case carries a sum the encoder computed itself, so only the limit checks can refuse the
    // file.
    EXPECT_EQ(DecodeProjectFile(Bytes(f), small).code, c.code);
  }

  // Counts patched in after writing, sum put right: 4 GB of flash data, 4 GB of data-flash data.
  CountingRandom random;
  std::string f = EncodeProjectFile(SampleJob(1024), random);
  std::string huge = f;
  // Offset 266 holds the flash count. Setting it to 0xFFFFFFFF and fixing the sum tests the count
  // on its own.
  PutU32At(huge, 266, 0xFFFFFFFF);
  Resum(huge);
  EXPECT_EQ(DecodeProjectFile(Bytes(huge)).code, kProjectBadFlash);
  std::string hugeEep = f;
  // The data-flash count sits 3 bytes after the EEP tag, and the tag follows the 1 + 1024 + 1
  // bytes of flash.
  PutU32At(hugeEep, kMfmTag + 3 + 1 + 1024 + 1 + 3, 0xFFFFFFF0);
  Resum(hugeEep);
  EXPECT_EQ(DecodeProjectFile(Bytes(hugeEep)).code, kProjectBadEep);
}

TEST(ProjectFile, FilesAreWrittenWholeAndUnreadableOnesThrow) {
  TempDir dir;
  CountingRandom random;
  const ProjectJob job = SampleJob();
  WriteProjectFile(dir.File("job.pkv"), job, random);
  const ProjectReadResult read = ReadProjectFile(dir.File("job.pkv"));
  ASSERT_EQ(read.code, kProjectLoaded);
  ExpectSameJob(read.job, job);
  // A missing file throws rather than returning a code.
  EXPECT_THROW(ReadProjectFile(dir.File("missing.pkv")), FileError);
  // Writing into a folder that does not exist also throws FileError.
  EXPECT_THROW(WriteProjectFile(dir.File("no-folder/job.pkv"), job, random), FileError);
}

TEST(ProjectFile, ItsLengthFollowsFromTheDataItHolds) {
  struct Case {
    size_t flashBytes;
    size_t eepBytes;
  };
  for (const Case c : {Case{0, 0}, Case{1023, 0}, Case{1024, 0}, Case{2048, 5}, Case{3000, 1024},
                       Case{200 * 1024, 0}}) {
    SCOPED_TRACE(std::to_string(c.flashBytes) + " " + std::to_string(c.eepBytes));
    CountingRandom random;
    // ProjectFileSize must predict the encoder's output from the two counts alone, up to the
    // largest 200 KB image.
    EXPECT_EQ(
        EncodeProjectFile(SampleJob(c.flashBytes, c.eepBytes), random).size(),
        ProjectFileSize(static_cast<uint32_t>(c.flashBytes), static_cast<uint32_t>(c.eepBytes)));
  }
}

// The reader takes only what a project can be: a regular file no longer than the job of the
// catalogue's largest chip (200 KB of main flash). Anything else is refused as damaged before a
// byte of it is read, so a device that never ends, a pipe nobody writes, or a huge file never
// hold the caller.
TEST(ProjectFile, OnlyARegularFileOfAProjectsLengthIsRead) {
  TempDir dir;
  ProjectJob largest = SampleJob(200 * 1024);
  largest.ChipName = "XMC1404-F064X0200";
  largest.MainFlashSize = 200 * 1024;
  CountingRandom random;
  const std::string whole = EncodeProjectFile(largest, random);
  // The largest chip's project is exactly the largest length the reader accepts.
  ASSERT_EQ(whole.size(), LargestProjectFileSize());
  dir.Write("largest.pkv", whole);
  const ProjectReadResult read = ReadProjectFile(dir.File("largest.pkv"));
  ASSERT_EQ(read.code, kProjectLoaded);
  ExpectSameJob(read.job, largest);

  // One byte more than the largest project: the trailing bytes are not read, but no project is
  // that long.
  dir.Write("longer.pkv", whole + "x");
  // The FIFO has no writer. Reading it would wait, so the reader must refuse it from the file's
  // type alone.
  ASSERT_EQ(::mkfifo(dir.File("pipe.pkv").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder.pkv");
  dir.Write("huge.pkv", whole);
  // The file grows to 100 MiB, far past any project length.
  std::filesystem::resize_file(dir.path() / "huge.pkv", 100u << 20);
  for (const std::string& path :
       {dir.File("longer.pkv"), dir.File("pipe.pkv"), dir.File("folder.pkv"), dir.File("huge.pkv"),
        std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const ProjectReadResult refused = ReadProjectFile(path);
    EXPECT_EQ(refused.code, kProjectNoFile);
    // kProjectNoFile shares its message text with a damaged file.
    EXPECT_STREQ(ProjectReadMessage(refused.code), "工程文件数据被破坏！");
  }
}

}  // namespace
}  // namespace tarvek::testing
