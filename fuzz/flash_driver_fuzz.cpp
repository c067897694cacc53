// Loads an arbitrary file as the flash driver and asks for every operation's routine, the way a
// chip change and the command builders would.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/quiet_operator.h"
#include "files/file_error.h"
#include "files/flash_driver.h"

namespace {

using namespace tarvek;

std::string MakeAppDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvek-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::create_directories(std::filesystem::path(pattern) / "KorvatDRVs");
  return pattern + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string appDir = MakeAppDir();
  {
    std::ofstream out(appDir + kDriverFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  QuietOperator op;
  FlashDriver driver;
  (void)LoadFlashDriver(driver, "XMC1100-T038x0064", appDir, appDir, op);
  if (driver.DriverImage.size() != kDriverImageSize) std::abort();

  // Records of a few sizes, positions near their ends included.
  for (const size_t recordSize : {size_t{100}, size_t{4186}, size_t{kDriverImageSize + 200}}) {
    std::vector<uint8_t> record(recordSize, 0xEE);
    for (const int state : {16, 42, 21, 25, 26, 31, 32, 240}) {
      for (const size_t position : {size_t{88}, size_t{4184}, recordSize - 2}) {
        const uint16_t n =
            AppendDriverRoutine(driver, static_cast<uint8_t>(state), record, position);
        if (n > 0 && position + n + 2 > record.size()) std::abort();
      }
    }
  }
  return 0;
}
