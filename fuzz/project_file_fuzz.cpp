// Reads an arbitrary file as a project, against the full images and against images cut to one
// small chip; a job that is accepted must fit the images it was checked against, and must come
// back the same after it is written out again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/project_file.h"

namespace {

using namespace tarvek;

class CountingRandom : public RandomSource {
 public:
  uint32_t Random(uint32_t range) override { return range == 0 ? 0 : (next_++ * 131u) % range; }

 private:
  uint32_t next_ = 0;
};

void Check(const ProjectReadResult& read, const ProjectImageLimits& limits) {
  if (read.code != kProjectLoaded) return;
  const ProjectJob& job = read.job;
  const uint64_t offset = job.FlashImageOffset();
  if (offset + job.FlashData.size() > limits.flashImageSize) std::abort();
  if (offset + job.MainFlashSize > limits.flashImageSize) std::abort();
  if (job.EepData.size() > limits.eepImageSize || job.EepSize > limits.eepImageSize) std::abort();

  CountingRandom random;
  const std::string again = EncodeProjectFile(job, random);
  const ProjectReadResult back = DecodeProjectFile(
      std::span(reinterpret_cast<const uint8_t*>(again.data()), again.size()), limits);
  if (back.code != kProjectLoaded || back.job.FlashData != job.FlashData ||
      back.job.EepData != job.EepData || back.job.ConfigBlock != job.ConfigBlock) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const ProjectImageLimits full{};
  Check(DecodeProjectFile(bytes, full), full);
  const ProjectImageLimits small{.flashImageSize = 0x1000 + 8192, .eepImageSize = 1024};
  Check(DecodeProjectFile(bytes, small), small);
  return 0;
}
