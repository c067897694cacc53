/*
 * Checks that FirmwareFile lays out a firmware file as the tests expect, for payloads of 0, 10,
 * 4096 and 5000 bytes. The file is a 3315-byte header, the payload padded to a multiple of 16 (10
 * becomes 16, 5000 becomes 5008), 876 more bytes and a 4-byte little-endian sum of all bytes
 * before it. The header holds a magic string XORed with 0x29, the version text, and masked words
 * for fwEnd and the payload length. The test unscrambles the payload with the key table that fills
 * header bytes 25 to 3314.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/firmware_file_writer.h"

namespace tarvek::testing {
namespace {

// Little-endian 16-bit word at `at`.
uint16_t Word(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

TEST(FirmwareFileWriter, FollowsTheFileLayout) {
  struct Case {
    size_t payload;
    size_t padded;
  };
  for (const auto [payload, padded] :
       {Case{0, 0}, Case{10, 16}, Case{4096, 4096}, Case{5000, 5008}}) {
    FirmwareFileContent content;
    content.version = "V2.5";
    content.fwEnd = 0x3000;
    content.payload = DummyFirmwarePayload(payload);
    const auto file = FirmwareFile(content);
    ASSERT_EQ(file.size(), 3315 + padded + 876 + 4) << payload;

    std::string magic;
    for (size_t i = 0; i < 7; ++i) magic += static_cast<char>(file[i] ^ 0x29);
    EXPECT_EQ(magic, "ZenFmWr");
    EXPECT_EQ(std::string(file.begin() + 7, file.begin() + 11), "V2.5");
    EXPECT_EQ(file[11], 0);
    const uint16_t mask = Word(file, 15);
    // Both words are stored XORed with the mask word at byte 15.
    EXPECT_EQ(Word(file, 17) ^ mask, 0x3000);
    EXPECT_EQ(Word(file, 23) ^ mask, payload);

    // Unscramble: group g with key bytes 4g and 4g + 1 (0 past the 3290-byte table).
    const auto key = [&file](size_t at) -> uint8_t { return at < 3290 ? file[25 + at] : 0; };
    for (size_t i = 0; i < payload; ++i) {
      // Groups repeat every 1024, and the key index 4g + i%2 passes the 3290-byte table from group
      // 823 on, so those bytes are XORed with 0. For example, i = 6 is group 1 and uses key byte
      // 4, file[29].
      const size_t group = (i / 4) % 1024;
      const uint8_t plain = static_cast<uint8_t>(file[3315 + i] ^ key(4 * group + i % 2));
      ASSERT_EQ(plain, content.payload[i]) << payload << " at " << i;
    }

    uint32_t sum = 0;
    // The sum wraps modulo 2^32 and leaves out the four bytes that store it.
    for (size_t i = 0; i + 4 < file.size(); ++i) sum += file[i];
    const size_t at = file.size() - 4;
    EXPECT_EQ(sum, uint32_t{file[at]} | (uint32_t{file[at + 1]} << 8) |
                       (uint32_t{file[at + 2]} << 16) | (uint32_t{file[at + 3]} << 24));
  }
}

}  // namespace
}  // namespace tarvek::testing
