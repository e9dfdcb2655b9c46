#include "listing/parse_integer.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct Accepted {
  const char* text;
  std::int32_t value;
};

TEST(ParseIntegerTest, AcceptsEverySpellingOfTheSyntax) {
  const Accepted cases[] = {
      {"1", 1},
      {"255", 255},
      {"007", 7},
      {"0", 0},
      {"   12", 12},  // leading blanks are skipped
      {"+12", 12},
      {"-1", -1},
      {"012", 12},
      {"$0C", 12},
      {"0x0c", 12},
      {"0X0C", 12},
      {"x0C", 12},
      {"X1f", 31},
      {"$1F", 31},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},  // a 32-bit pattern
      {"$80000000", -2147483647 - 1},
      {"$000000000001", 1},  // leading zeros don't count against the 8 digits
      {"0000000000000000012", 12},
  };
  for (const Accepted& c : cases) {
    const std::optional<std::int32_t> value = ParseInteger(c.text);
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
  }
}

TEST(ParseIntegerTest, RefusesAnythingElse) {
  const char* const refused[] = {
      "",      // empty
      "   ",   // blanks only
      "12 ",   // nothing may follow the digits, not even a blank
      "\t12",  // a tab is not a blank here
      "12abc",
      "abc",
      "1.5",
      "1e2",
      "+",  // a sign without digits
      "-",
      "$",  // a prefix without digits
      "0x",
      "+$1F",  // a sign before a prefix
      "-0x1F",
      "$1G",
      "$100000000",  // nine significant hexadecimal digits
      "2147483648",  // out of range
      "-2147483649",
      "99999999999999999999",
      "+-1",
      "\xD0\xB0",  // a non-ASCII character
  };
  for (const char* text : refused) {
    EXPECT_FALSE(ParseInteger(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace kestrune
