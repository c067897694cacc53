// Runs a fuzz target's entry point once on every input of its corpus: each file named on the
// command line, and every regular file in each folder named, in name order. This is how the
// inputs kept in fuzz/corpus/ are replayed by the tests, in builds without libFuzzer: an input
// that once found a fault keeps proving it fixed. Exits 1 when no input is found, so a corpus that
// went missing does not pass for one replayed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadInput(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int k = 1; k < argc; ++k) {
    const fs::path named(argv[k]);
    std::error_code error;
    if (!fs::is_directory(named, error)) {
      inputs.push_back(named);
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(named, error)) {
      if (entry.is_regular_file(error)) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    if (!fs::is_regular_file(input)) {
      std::fprintf(stderr, "%s: not an input file\n", input.c_str());
      return 2;
    }
    const std::vector<uint8_t> bytes = ReadInput(input);
    // An empty input is still given a valid pointer, as libFuzzer gives it.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
