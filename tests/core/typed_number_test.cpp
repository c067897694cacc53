/*
 * Checks the text-to-integer parsing used for typed values: the accepted prefixes, signs and
 * blanks, the refused forms and limits, and the wording of the refusal message.
 */
#include "core/typed_number.h"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(TypedNumber, AcceptedForms) {
  struct Case {
    const char* text;
    int64_t value;
  };
  // Accepted forms are decimal, 0x, 0X, a lone x, and $ prefixes, with hex digits in either case
  // and surrounding blanks allowed.
  for (const auto [text, value] :
       {Case{"0", 0}, Case{"4096", 4096}, Case{"0x10001000", 0x10001000}, Case{"0X1f", 31},
        Case{"x1F", 31}, Case{"$ff", 255}, Case{" 12 ", 12}, Case{"-5", -5},
        Case{"0xFFFFFFFF", 0xFFFFFFFF}, Case{"2147483647", 2147483647}}) {
    EXPECT_EQ(ParseTypedInteger(text), value) << text;
  }
}

TEST(TypedNumber, RefusedForms) {
  for (const char* text :
       {"", "0x", "$", "12a", "0x1G", "1 2", "2147483648", "0x100000000", "abc", "--1"}) {
    EXPECT_FALSE(ParseTypedInteger(text)) << text;
  }
  // Addresses refuse a negative value.
  EXPECT_FALSE(ParseTypedAddress("-1"));
  EXPECT_EQ(ParseTypedAddress("0x10002000"), 0x10002000u);
  EXPECT_EQ(NotAnIntegerText("12a"), "'12a' is not a valid integer value");
}

}  // namespace
}  // namespace tarvek
