/*
 * Tests the parsing of a unit's identification reply: the prefix A3 A5 35, a 16-bit text length at
 * offset 6, and the text from offset 28. ParseIdentity checks that the text begins with an
 * expected model name and compares the version after it with the firmware file's version,
 * returning a result and the text to show. ParseGenericIdentity checks the name only. The cases
 * pin how far the text reaches, how versions compare, and which replies count as malformed.
 */
#include "link/identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvek {
namespace {

// An identification reply as a unit sends it: prefix, n at offset 6, the text and a NUL at 28.
std::vector<uint8_t> IdentityReply(const std::string& text, std::optional<uint16_t> n = {}) {
  // 28 fixed bytes, then the text, then one byte left zero as the NUL.
  std::vector<uint8_t> reply(28 + text.size() + 1, 0);
  reply[0] = 0xA3;
  reply[1] = 0xA5;
  reply[2] = 0x35;
  // n lets a case announce a length different from the text actually copied.
  const uint16_t length = n.value_or(static_cast<uint16_t>(text.size()));
  reply[6] = static_cast<uint8_t>(length & 0xFF);
  reply[7] = static_cast<uint8_t>(length >> 8);
  std::copy(text.begin(), text.end(), reply.begin() + 28);
  return reply;
}

std::array<uint8_t, kFwVersionSize> Version(const std::string& text) {
  // The array starts zero-filled, so a short version ends in NULs and an empty string gives a
  // version with no text. ParseIdentity treats that as having no firmware file to compare.
  std::array<uint8_t, kFwVersionSize> v{};
  std::copy(text.begin(), text.end(), v.begin());
  return v;
}

TEST(ParseIdentity, KnownOutdatedAndForeignUnits) {
  struct Case {
    std::string text;
    std::string fwVersion;
    int result;
    std::string shown;
  };
  // Versions compare byte by byte: "V1.10" is older than "V1.9" because '1' < '9'. A version at
  // least the file's gives kIdentityMatch, a lower one gives kIdentityOutdated. A text that does
  // not begin with the name shows nothing: "TarvekIF" gives -1 and "Tarvekifn" gives 1.
  const std::vector<Case> cases = {
      {"TarvekIFN V1.0", "V1.0", kIdentityMatch, "TarvekIFN V1.0"},
      {"TarvekIFN V1.0", "V0.9", kIdentityMatch, "TarvekIFN V1.0"},
      {"TarvekIFN V1.0", "V1.1", kIdentityOutdated, "TarvekIFN V1.0"},
      {"TarvekIFN V1.0", "", kIdentityMatch, "TarvekIFN V1.0"},  // no valid firmware file
      {"TarvekIFN", "V1.1", kIdentityMatch, "TarvekIFN"},        // no version: up to date
      {"TarvekIFN-V2 V1.0", "V1.1", kIdentityOutdated, "TarvekIFN-V2 V1.0"},
      {"TarvekIFN V1.0,rev3", "V1.0", kIdentityMatch, "TarvekIFN V1.0,rev3"},
      {"TarvekIFN V1.10", "V1.9", kIdentityOutdated, "TarvekIFN V1.10"},  // byte-wise
      {"TarvekIFN V1.2.3.4.5", "V1.2.3.5", kIdentityOutdated, "TarvekIFN V1.2.3.4.5"},
      {"TarvekIFNX V1.0", "V1.1", kIdentityOutdated, "TarvekIFNX V1.0"},  // a prefix match
      {"TarvekIFN\x85 V1.0", "V1.1", kIdentityMatch, "TarvekIFN"},        // the text ends early
      {"TarvekIF", "V1.0", -1, ""},
      {"Tarvekifn V1.0", "V1.0", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.fwVersion);
    const IdentityResult id =
        ParseIdentity(IdentityReply(c.text), kProgrammerName, Version(c.fwVersion));
    EXPECT_EQ(id.result, c.result);
    EXPECT_EQ(id.text, c.shown);
  }
}

// The text ends at the end of the reply as it ends at a NUL: a unit need not send the byte behind
// its text, and may announce more text than it sends.
TEST(ParseIdentity, TheTextEndsWhereTheReplyEnds) {
  struct Case {
    std::string name;
    std::vector<uint8_t> reply;
    int result;
    std::string shown;
  };
  // Without its NUL, the reply ends on the last text byte.
  auto withoutNul = IdentityReply("TarvekIFN V1.0");
  withoutNul.pop_back();
  // This reply announces 40 bytes but is then cut after 12 text bytes. The version read is "V1",
  // which is not taken as older than "V1.1".
  auto cutInTheVersion = IdentityReply("TarvekIFN V1.0", 40);
  cutInTheVersion.resize(28 + 12);  // "TarvekIFN V1"
  auto noText = IdentityReply("TarvekIFN V1.0");
  noText.resize(28);
  // This reply announces 14 bytes but sends 17. The text shown is 15 bytes, n + 1, and ends in
  // "V1.0X", which compares lower than "V1.1".
  auto longerThanAnnounced = IdentityReply("TarvekIFN V1.0XYZ", 14);
  const std::vector<Case> cases = {
      {"no NUL behind the text", withoutNul, kIdentityOutdated, "TarvekIFN V1.0"},
      {"more announced than sent", IdentityReply("TarvekIFN V1.0", 400), kIdentityOutdated,
       "TarvekIFN V1.0"},
      {"reply ends inside the version", cutInTheVersion, kIdentityMatch, "TarvekIFN V1"},
      {"n + 1 bytes at most", longerThanAnnounced, kIdentityOutdated, "TarvekIFN V1.0X"},
      {"no text at all", noText, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IdentityResult id = ParseIdentity(c.reply, kProgrammerName, Version("V1.1"));
    EXPECT_EQ(id.result, c.result);
    EXPECT_EQ(id.text, c.shown);
    // For these replies ParseGenericIdentity gives -1 only when there is no text at all, and 0 for
    // every other case.
    EXPECT_EQ(ParseGenericIdentity(c.reply, kProgrammerName), c.result == -1 ? -1 : 0);
  }
}

TEST(ParseIdentity, MalformedRepliesAreNotIdentities) {
  auto badPrefix = IdentityReply("TarvekIFN V1.0");
  // Changing one prefix byte is enough for the reply to be malformed.
  badPrefix[2] = 0x36;
  auto shorterThanTheFixedFields = IdentityReply("TarvekIFN V1.0");
  shorterThanTheFixedFields.resize(27);
  // The four replies are: a wrong prefix, an announced length of 0, 27 bytes (one short of the
  // fixed 28), and an 8-byte reply that announces 5 bytes with no text area.
  const std::vector<std::vector<uint8_t>> replies = {
      badPrefix,
      IdentityReply("TarvekIFN V1.0", 0),
      shorterThanTheFixedFields,
      std::vector<uint8_t>{0xA3, 0xA5, 0x35, 0, 0, 0, 5, 0},
  };
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(ParseIdentity(replies[i], kProgrammerName, Version("V1.0")).result,
              kIdentityMalformed)
        << i;
    EXPECT_EQ(ParseGenericIdentity(replies[i], kGenericProgrammerName), kIdentityMalformed) << i;
  }
}

TEST(ParseGenericIdentity, MatchesTheGenericModelName) {
  // A reply passes the generic check only when its text begins with the generic model name. The
  // named model's text does not.
  EXPECT_EQ(ParseGenericIdentity(IdentityReply("TarvekXXX-XX V0.1"), kGenericProgrammerName),
            kIdentityMatch);
  EXPECT_NE(ParseGenericIdentity(IdentityReply("TarvekIFN V1.0"), kGenericProgrammerName),
            kIdentityMatch);
}

}  // namespace
}  // namespace tarvek
