// Writes the demonstration job into a folder, for a newcomer who has the window open on simulated
// units and nothing to program yet:
//   demo.hex  an Intel HEX image for a chip of the catalogue;
//   demo.pkv  the project the window saves after choosing that chip and loading demo.hex, with the
//             window's default job settings, written by the program's own project writer.
// The image is made up (a banner and a counting pattern): no real firmware.
//
// Usage: tarvek-demo-job DIR

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/chip_selection.h"
#include "core/quiet_operator.h"
#include "core/random_source.h"
#include "files/hex_file.h"
#include "files/object_loading.h"
#include "station/project_job.h"
#include "station/station_state.h"

namespace {

constexpr const char* kChip = "XMC1404-F064X0064";
constexpr uint32_t kFlashStart = 0x10001000;
constexpr size_t kImageSize = 6000;

std::vector<uint8_t> DemoImage() {
  std::vector<uint8_t> image(kImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 7);
  const std::string banner = "TarvekIFN demonstration image - no real firmware";
  std::copy(banner.begin(), banner.end(), image.begin() + 0x100);
  return image;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "tarvek-demo-job: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvek-demo-job DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string hex = (dir / "demo.hex").string();
  const std::string project = (dir / "demo.pkv").string();
  try {
    const std::vector<uint8_t> image = DemoImage();
    tarvek::WriteHexFile(hex, image, kFlashStart, kFlashStart,
                         kFlashStart + static_cast<uint32_t>(image.size()) - 1);

    // As the window does it: the chip, Load of the image, Save to Project File.
    tarvek::StationState state;
    tarvek::QuietOperator op;
    tarvek::StdRandomSource random;
    if (const auto refused = tarvek::SelectCatalogueChip(state.chip, *state.images, kChip)) {
      return Fail(*refused);
    }
    if (!tarvek::LoadObject(state.chip, *state.images, op, hex)) return Fail(hex + " did not load");
    if (!tarvek::SaveProjectFile(state, op, random, project)) return Fail(project + " not saved");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return 0;
}
