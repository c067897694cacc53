// Writes a demonstration flash driver file and firmware file into a program folder, so the window
// and the companion can be tried on simulated units. Their content is dummy: they are no real
// driver and no real firmware, and a real unit would refuse them.
//
// Usage: tarvek-demo-files DIR [VERSION]   (VERSION: the firmware file's, default V1.0, the
// simulated units' own, so nothing is upgraded)

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/driver_file_writer.h"
#include "tests/support/firmware_file_writer.h"

int main(int argc, char** argv) {
  using namespace tarvek::testing;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tarvek-demo-files DIR [VERSION]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir / "KorvatDRVs", error);
  if (error) {
    std::fprintf(stderr, "tarvek-demo-files: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  DriverFileContent driver;
  driver.code = DummyDriverCode(1024);
  driver.routines = {{{64, 200}, {264, 96}, {360, 300}, {660, 256}, {916, 120}}};
  WriteBytes((dir / "KorvatDRVs" / "FDrvXMC1X.ZDR").string(), DriverFile(driver));

  FirmwareFileContent firmware;
  firmware.version = argc == 3 ? argv[2] : "V1.0";
  firmware.payload = DummyFirmwarePayload(static_cast<size_t>(firmware.fwEnd - 0x1000 + 1024));
  WriteBytes((dir / "ZentroInfin.FWR").string(), FirmwareFile(firmware));
  return 0;
}
