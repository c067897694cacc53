// Project files on the station: a save and a load restore the whole job and the window's
// controls; a file that does not load leaves the current job exactly as it was.
#include "station/project_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/str_printf.h"
#include "serial/queued_notification_sink.h"
#include "station/station.h"
#include "tests/support/changed_job_controls.h"
#include "tests/support/driver_file_writer.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tarvek::testing {
namespace {

// The message a load must show for every damaged file in the tests below, and the only message
// they expect.
constexpr const char* kCorrupted = "工程文件数据被破坏！";

// Builds one Intel HEX record: count, big-endian address and type, then the data, then the two's
// complement of the byte sum. For the end record the bytes 00 00 00 01 sum to 1, so the checksum
// is 0xFF, giving ":00000001FF".
std::string HexLine(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()),
                                static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  std::string line = ":";
  for (const uint8_t b : bytes) {
    line += StrPrintf("%02X", b);
    // The sum wraps at 8 bits, so only its low byte goes into the checksum.
    sum = static_cast<uint8_t>(sum + b);
  }
  return line + StrPrintf("%02X", static_cast<uint8_t>(-sum)) + "\n";
}

// 600 bytes from 0x10001000 and 16 bytes at 0x10002400: PrgDataSize 0x1500.
std::string SampleHex(uint8_t seed) {
  // A type-4 record with data 10 00 sets the upper address half to 0x1000, so the 16-bit addresses
  // that follow land at 0x1000xxxx.
  std::string text = HexLine(4, 0, {0x10, 0x00});
  // Whole 16-byte records from 0x1000 until the address reaches 0x1000 + 600; the last record
  // starts below that bound and is still full.
  for (uint16_t at = 0x1000; at < 0x1000 + 600; at += 16) {
    std::vector<uint8_t> data;
    // Each byte depends on its address and the seed, so jobs built from different seeds hold
    // different flash data.
    for (int i = 0; i < 16; ++i) data.push_back(static_cast<uint8_t>(at + i * 3 + seed));
    text += HexLine(0, at, data);
  }
  // A separate block well above the first, leaving a gap between the two.
  text += HexLine(0, 0x2400, std::vector<uint8_t>(16, seed));
  return text + ":00000001FF\n";
}

// Everything a load may change, as text: two states with the same text hold the same job.
std::string Describe(const StationState& s) {
  // Short aliases for the four parts of the state that a load can change.
  const ChipDescriptor& c = s.chip;
  const MemoryImages& m = *s.images;
  const JobSettings& j = s.job;
  const JobControls& k = s.controls;
  // Printing every field into one string lets a single EXPECT_EQ compare whole states and show
  // which field differs.
  std::string d = StrPrintf(
      "chip %d %s fam %u ser %u idx %u type %u main %u eep %u flash %08x-%08x eep %08x-%08x "
      "off %u page %u opt %08x second %08x drv %d loaded %d bmi %02x%02x cfg",
      c.ChipSelected, c.ChipName.c_str(), c.ChipFamilyCode, c.ChipSeriesCode, c.ChipIndex,
      c.ChipTypeCode, c.MainFlashSize, c.EepSize, c.FlashStartAddr, c.FlashEndAddr, c.EepStartAddr,
      c.EepEndAddr, c.FlashImageOffset, c.FlashPageSize, c.OptionStartAddr, c.SecondRegionStartAddr,
      c.NeedFlashDriver, c.ObjFileLoaded, c.BmiLow, c.BmiHigh);
  // The chip configuration bytes are appended one by one, since their count is not fixed in the
  // format string.
  for (const uint8_t b : c.ChipCfg) d += StrPrintf(" %02x", b);
  d += StrPrintf(
      "\nimages blank0 %d prg %u file %08x eepfile %08x flash %08x %04x %04x eep %08x %04x %04x "
      "chip %08x opt %04x %04x name %s range %08x-%08x eepprj %u\n",
      m.BlankIsZero, m.PrgDataSize, m.FileAcc32, m.EepFileAcc32, m.FlashAcc32, m.FlashSum16,
      m.FlashChk16, m.EepAcc32, m.EepSum16, m.EepChk16, m.ChipAcc32, m.OptSum16, m.OptChk16,
      m.ObjFileName.c_str(), m.FileStartAddr, m.FileEndAddr, m.EepPrjSize);
  d += StrPrintf(
      "job %s dev %u auto %u cfg8 %u cfg9 %u pd %u in %u out %u w46 %u w66 %u run %u bmi %u eep "
      "%u snf %02x sns %u max %u step %u value %u addr %08x\n",
      j.ModelName.c_str(), j.DevAddr, j.AutoDetect, j.CfgByte8, j.CfgByte9, j.PowerDownDelay,
      j.ChipInDelay, j.ChipOutDelay, j.CfgWord46, j.CfgWord66, j.RunTime, j.ProgramBmi,
      j.ProgramEep, j.SnFlags, j.SnSize, j.MaxProgCount, j.SnStep, j.SnValue, j.SnAddr);
  d += StrPrintf(
      "controls %d%d %u %d %u %d%d%d%d%d%d%d%d%d%d%d %d %d %d %d %d %u [%s] [%s] [%s] [%s]",
      k.slowSwclk, k.runAndShut, k.voltageItem, k.errorIfNotBlank, k.resetItem, k.startChipAfter,
      k.powerOffAfter, k.programBmi, k.programEep, k.eraseEep, k.autoDetect, k.countLimit,
      k.serialNumbers, k.bigEndianSerial, k.pcSerialNumbers, k.decimalSerial, k.powerUpMs,
      k.powerDownMs, k.chipInMs, k.chipOutMs, k.runTimeMs, k.maxProgCount, k.snStepText.c_str(),
      k.snValueText.c_str(), k.snAddrText.c_str(), k.devAddrText.c_str());
  return d;
}

class ProjectJobTest : public ::testing::Test {
 protected:
  // Puts a driver file in KorvatDRVs under the station folder, so a chip that needs a flash driver
  // finds one when it is selected.
  ProjectJobTest() {
    DriverFileContent content;
    content.code = DummyDriverCode(512);
    content.routines = {{{64, 100}, {164, 96}, {260, 100}, {360, 100}, {460, 100}}};
    std::filesystem::create_directories(dir.path() / "KorvatDRVs");
    WriteBytes(dir.File("KorvatDRVs/FDrvXMC1X.ZDR"), DriverFile(content));
    // tm_year 126 and tm_mon 11 mean December 2026, so with day 13 this is the "2026-12-13" that
    // the load's log line expects.
    clock.Set(std::tm{.tm_sec = 0,
                      .tm_min = 0,
                      .tm_hour = 9,
                      .tm_mday = 13,
                      .tm_mon = 11,
                      .tm_year = 126,
                      .tm_wday = 0,
                      .tm_yday = 0,
                      .tm_isdst = 0,
                      .tm_gmtoff = 0,
                      .tm_zone = nullptr});
  }

  // Each station reads and writes in the test folder unless another folder is given. The device
  // roots point at paths that are never created, so no hardware is found.
  std::unique_ptr<Station> Make(RecordingOperator& op, std::string appDir = {}) {
    auto station = std::make_unique<Station>(
        StationSetup{.appDir = appDir.empty() ? dir.path().string() : appDir,
                     .devices = {.sysfsRoot = dir.File("no-sysfs"), .devRoot = dir.File("no-dev")},
                     .driverCopyFolder = dir.path().string(),
                     .op = op,
                     .sink = sink,
                     .clock = clock});
    // Both resets run before the station is handed to the test.
    station->ResetChipState();
    station->ResetRunState();
    return station;
  }

  // A chip, a file and every control away from its default.
  void LoadJob(Station& s, const char* chip, uint8_t seed) {
    ASSERT_TRUE(s.SelectChipByName(chip));
    ASSERT_TRUE(s.LoadObjectFile(dir.Write("job.hex", SampleHex(seed))));
    // Every control is moved off its default by the seed, so a round trip that dropped a control
    // would show up in Describe.
    s.State().controls = ChangedJobControls(seed);
    // One option byte is changed so the comparison of option data covers a value that is not the
    // fill.
    s.State().images->ChipOptionData[5] = 0x42;
  }

  TempDir dir;
  QueuedNotificationSink sink;
  FixedClock clock;
};

TEST_F(ProjectJobTest, SaveThenLoadRestoresTheWholeJobAndTheWindowsControls) {
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1404-F064X0064", 7);
  const std::string path = dir.File("job.pkv");
  // The saved file is loaded below into a second, fresh station.
  ASSERT_TRUE(SaveProjectFile(*saving, path));
  EXPECT_EQ(savingOp.messages.back(), "创建Korvat工程文件为：" + path);
  EXPECT_EQ(savingOp.log.back(), "创建Korvat工程文件为：" + path);
  // The sample HEX file gives a program data size of 0x1500, which the later tests rely on.
  ASSERT_EQ(saving->State().images->PrgDataSize, 0x1500u);

  RecordingOperator op;
  auto loading = Make(op);
  ASSERT_EQ(LoadProjectFile(*loading, path), kProjectLoaded);
  EXPECT_EQ(op.messages, std::vector<std::string>{"工程文件已成功加载！"});
  // The log's first line carries the file path and the date from the fixed clock.
  EXPECT_EQ(op.log.front(), "加载 Korvat 工程文件 \"" + path + "\"！2026-12-13");
  EXPECT_NE(
      std::find(op.log.begin(), op.log.end(), "Chip \"XMC1404-F064X0064\" has been selected!"),
      op.log.end());
  EXPECT_EQ(op.statusPanels[2], "job.hex");
  EXPECT_EQ(loading->JobProblems(), 0);

  StationState& a = saving->State();
  StationState& b = loading->State();
  // The model name is the header's, and a load derives the data flash's end from its size (no
  // data flash: one below its start); the rest is the saved job to the bit.
  b.job.ModelName = a.job.ModelName;
  EXPECT_EQ(b.chip.EepEndAddr, 0xFFFFFFFEu);
  b.chip.EepEndAddr = a.chip.EepEndAddr;
  EXPECT_EQ(Describe(b), Describe(a));
  // Only the program's bytes are compared, PrgDataSize of them from FlashImageOffset.
  const auto flash = [](const StationState& s) {
    const auto first = s.images->FlashImage.begin() + s.chip.FlashImageOffset;
    return std::vector<uint8_t>(first, first + s.images->PrgDataSize);
  };
  EXPECT_EQ(flash(b), flash(a));
  // The first 128 option bytes come back as saved; every byte after them reads 0xFF.
  EXPECT_TRUE(std::equal(a.images->ChipOptionData.begin(), a.images->ChipOptionData.begin() + 128,
                         b.images->ChipOptionData.begin()));
  EXPECT_TRUE(std::all_of(b.images->ChipOptionData.begin() + 128, b.images->ChipOptionData.end(),
                          [](uint8_t v) { return v == 0xFF; }));
}

TEST_F(ProjectJobTest, BothSerialNumberCheckBoxesComeBackAsTheyWereTicked) {
  // All four combinations of the two check boxes are saved and loaded.
  for (const bool pc : {false, true}) {
    for (const bool decimal : {false, true}) {
      SCOPED_TRACE(StrPrintf("pc %d decimal %d", pc, decimal));
      RecordingOperator savingOp;
      auto saving = Make(savingOp);
      LoadJob(*saving, "XMC1100-T016F0008", 1);
      saving->State().controls.pcSerialNumbers = pc;
      saving->State().controls.decimalSerial = decimal;
      ASSERT_TRUE(SaveProjectFile(*saving, dir.File("sn.pkv")));
      RecordingOperator op;
      auto loading = Make(op);
      ASSERT_EQ(LoadProjectFile(*loading, dir.File("sn.pkv")), kProjectLoaded);
      EXPECT_EQ(loading->State().controls.pcSerialNumbers, pc);
      EXPECT_EQ(loading->State().controls.decimalSerial, decimal);
      // The number is shown in the form the box asks for.
      EXPECT_EQ(loading->State().controls.snValueText, decimal ? "1234" : "0x000004d2");
    }
  }
  // A number of 2^31 or more is shown unsigned, as the decimal box always shows it.
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1100-T016F0008", 1);
  // 0x80000001 is 2147483649, above the largest signed 32-bit value, 2147483647, so it must come
  // back unsigned.
  saving->State().controls.snValueText = "0x80000001";
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("big.pkv")));
  RecordingOperator op;
  auto loading = Make(op);
  ASSERT_EQ(LoadProjectFile(*loading, dir.File("big.pkv")), kProjectLoaded);
  EXPECT_EQ(loading->State().controls.snValueText, "2147483649");
}

TEST_F(ProjectJobTest, TwoSavesOfOneJobDifferButLoadTheSame) {
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1302-Q040X0200", 3);
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("a.pkv")));
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("b.pkv")));
  // The two files differ byte for byte, yet both must load into the same state.
  EXPECT_NE(dir.Read("a.pkv"), dir.Read("b.pkv"));
  RecordingOperator opA;
  RecordingOperator opB;
  auto a = Make(opA);
  auto b = Make(opB);
  ASSERT_EQ(LoadProjectFile(*a, dir.File("a.pkv")), kProjectLoaded);
  ASSERT_EQ(LoadProjectFile(*b, dir.File("b.pkv")), kProjectLoaded);
  EXPECT_EQ(Describe(a->State()), Describe(b->State()));
  EXPECT_EQ(a->State().images->FlashImage, b->State().images->FlashImage);
}

// A station that holds another job; every damaged file leaves it exactly as it was.
TEST_F(ProjectJobTest, ADamagedFileLeavesTheCurrentJobExactlyAsItWas) {
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1404-F064X0064", 9);
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("good.pkv")));
  const std::string good = dir.Read("good.pkv");
  // The 4-byte sum sits 260 bytes before the end, so only the bytes before it are corrupted here.
  const size_t sumAt = good.size() - 260;

  RecordingOperator op;
  auto current = Make(op);
  ASSERT_TRUE(current->SelectChipByName("XMC1100-T016F0008"));
  ASSERT_TRUE(current->LoadObjectFile(dir.Write("other.hex", SampleHex(0x55))));
  current->State().controls.snValueText = "0x00000099";
  const std::string before = Describe(current->State());
  const auto flashBefore = current->State().images->FlashImage;
  const auto eepBefore = current->State().images->EepImage;
  const auto optionBefore = current->State().images->ChipOptionData;

  // Hand-picked offsets, plus one every 211 bytes at 662, cover both the fixed fields and the
  // image data.
  std::vector<size_t> offsets = {6,    7,    8,    40,   124,  160,       168,       256,
                                 258,  262,  266,  269,  280,  283,       288,       306,
                                 354,  2402, 2403, 2406, 2407, 2407 + 5,  2407 + 88, 3430,
                                 3431, 3434, 3435, 4459, 4460, sumAt - 8, sumAt - 1};
  for (size_t at = 6; at < sumAt; at += 211) offsets.push_back(at);
  for (const size_t at : offsets) {
    SCOPED_TRACE(at);
    std::string bad = good;
    // XOR with 0x21 always changes the byte, so each file really is damaged.
    bad[at] = static_cast<char>(bad[at] ^ 0x21);
    op.messages.clear();
    EXPECT_NE(LoadProjectFile(*current, dir.Write("bad.pkv", bad)), kProjectLoaded);
    EXPECT_EQ(op.messages, std::vector<std::string>{kCorrupted});
    // After each refused load the current job, its images and its option data must be exactly as
    // they were before.
    EXPECT_EQ(Describe(current->State()), before);
    EXPECT_EQ(current->State().images->FlashImage, flashBefore);
    EXPECT_EQ(current->State().images->EepImage, eepBefore);
    EXPECT_EQ(current->State().images->ChipOptionData, optionBefore);
  }

  // Not a project at all.
  op.messages.clear();
  // Replacing the first six bytes, the length of "Korbat", breaks the file's signature, so the
  // load must report a file that is not a project at all.
  EXPECT_EQ(LoadProjectFile(*current, dir.Write("bad.pkv", "Korbat" + good.substr(6))),
            kProjectNotKorvat);
  EXPECT_EQ(op.messages, std::vector<std::string>{"不是有效的Korvat工程文件！"});
  EXPECT_EQ(Describe(current->State()), before);
}

// Counts and addresses of a hostile file, with its sum put right: nothing is written.
TEST_F(ProjectJobTest, CountsThatWouldWriteOutsideTheImagesAreRefused) {
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1404-F064X0064", 2);
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("good.pkv")));
  const std::string good = dir.Read("good.pkv");
  // This offset is past the flash data, 0x1500 bytes in this job, and that is where the data-flash
  // count lies.
  const size_t eepCount = 3431 + 3 + 1 + 0x1500 + 5 + 3;

  RecordingOperator op;
  auto current = Make(op);
  const std::string before = Describe(current->State());
  const struct {
    size_t offset;
    uint32_t value;
  } patches[] = {{266, 0xFFFFF000},     // PrgDataSize
                 {266, 0x400001},       // PrgDataSize one past the image from 0x1000
                 {258, 0x7FFFFFFF},     // MainFlashSize
                 {262, 0x10001},        // EepSize
                 {eepCount, 0x10001}};  // data-flash bytes
  for (const auto& patch : patches) {
    SCOPED_TRACE(patch.offset);
    std::string bad = good;
    // Each value is written little-endian over four bytes of the good file.
    for (size_t i = 0; i < 4; ++i)
      bad[patch.offset + i] = static_cast<char>(patch.value >> (8 * i));
    // Recomputing the sum (a 32-bit byte sum written little-endian) lets the file pass its
    // checksum. Only the size and address checks can then refuse it.
    const size_t sumAt = bad.size() - 260;
    uint32_t sum = 0;
    for (size_t i = 0; i < sumAt; ++i) sum += static_cast<uint8_t>(bad[i]);
    for (size_t i = 0; i < 4; ++i) bad[sumAt + i] = static_cast<char>(sum >> (8 * i));
    op.messages.clear();
    EXPECT_NE(LoadProjectFile(*current, dir.Write("bad.pkv", bad)), kProjectLoaded);
    EXPECT_EQ(op.messages, std::vector<std::string>{kCorrupted});
    // The station never held a job here, and a refused load must leave it untouched.
    EXPECT_EQ(Describe(current->State()), before);
  }
}

TEST_F(ProjectJobTest, ASaveNeedsAChipDataAndNumbersThatAreNumbers) {
  RecordingOperator op;
  auto s = Make(op);
  // No chip is selected, so the save is refused.
  EXPECT_FALSE(SaveProjectFile(*s, dir.File("x.pkv")));
  EXPECT_EQ(op.messages.back(), "请先选择芯片型号！");
  ASSERT_TRUE(s->SelectChipByName("XMC1100-T016F0008"));
  // A chip without an object file is refused too.
  EXPECT_FALSE(SaveProjectFile(*s, dir.File("x.pkv")));
  EXPECT_EQ(op.messages.back(), "请先加载目标文件！");
  ASSERT_TRUE(s->LoadObjectFile(dir.Write("job.hex", SampleHex(1))));
  // A serial value that is not a number stops the save at the last check.
  s->State().controls.snValueText = "12zz";
  EXPECT_FALSE(SaveProjectFile(*s, dir.File("x.pkv")));
  EXPECT_EQ(op.messages.back(), "'12zz' is not a valid integer value");
  // No refused save may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.pkv")));
}

TEST_F(ProjectJobTest, ACommandLineProjectIsOnlyLoggedAndAMissingDriverIsAJobProblem) {
  RecordingOperator savingOp;
  auto saving = Make(savingOp);
  LoadJob(*saving, "XMC1100-T016F0008", 1);
  ASSERT_TRUE(SaveProjectFile(*saving, dir.File("job.pkv")));

  // An empty folder as the station folder has no driver in it, so the loaded chip's driver is
  // missing.
  TempDir noDriver;
  RecordingOperator op;
  auto s = Make(op, noDriver.path().string());
  // In command-line mode the success message goes only to the log.
  ASSERT_EQ(LoadProjectFile(*s, dir.File("job.pkv"), /*cmdProjectGiven=*/true), kProjectLoaded);
  EXPECT_NE(std::find(op.log.begin(), op.log.end(), "工程文件已成功加载！"), op.log.end());
  // The only box is the driver's.
  EXPECT_EQ(op.messages.size(), 1u);
  EXPECT_GT(s->JobProblems(), 0);

  op.messages.clear();
  // A bad file given on the command line is logged and shows no message box.
  EXPECT_NE(LoadProjectFile(*s, dir.Write("bad.pkv", "nothing"), true), kProjectLoaded);
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(op.log.back(), "不是有效的Korvat工程文件！");
}

}  // namespace
}  // namespace tarvek::testing
