// The pieces that every document form is made of: times, and the quoting of names and links.
#include "listing/form_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kestrune {
namespace {

// AppendTime is protected: a writer of no form opens it to the test.
struct TimeOpener : FormWriter {
  static std::string Time(std::int64_t seconds) {
    std::string text;
    AppendTime(text, seconds);
    return text;
  }
};

TEST(FormWriterTest, TimesAreIso8601InUtc) {
  struct Case {
    std::int64_t seconds;
    const char* time;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},          // before 1970
      {951782400, "2000-02-29T00:00:00Z"},   // a leap day of a century divisible by 400
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
      {1798761600, "2027-01-01T00:00:00Z"},
      {253402300800, "0000-01-01T00:00:00Z"},  // beyond year 9999: no date that lies
  };
  for (const Case& c : cases) EXPECT_EQ(TimeOpener::Time(c.seconds), c.time) << c.seconds;
}

TEST(FormWriterTest, NamesAndLinksAreQuotedByEachForm) {
  struct Case {
    const char* text;
    const char* json;
    const char* markup;
  };
  const Case cases[] = {
      {"a\"b", "a\\\"b", "a&quot;b"},
      {"a\\b", "a\\\\b", "a\\b"},
      {"<&>'", "<&>'", "&lt;&amp;&gt;&#39;"},
      {"a\nb\tc\r", "a\\nb\\tc\\r", "a&#10;b&#9;c&#13;"},
      {"a\x01z", "a\\u0001z", "a\xEF\xBF\xBDz"},            // no control character in markup
      {"\xEF\xBF\xBF!", "\xEF\xBF\xBF!", "\xEF\xBF\xBD!"},  // nor U+FFFF
      {"\xD0\x96", "\xD0\x96", "\xD0\x96"},
  };
  for (const Case& c : cases) {
    std::string json;
    AppendJsonText(json, c.text);
    EXPECT_EQ(json, c.json) << c.text;
    std::string markup;
    AppendMarkupText(markup, c.text);
    EXPECT_EQ(markup, c.markup) << c.text;
  }
  std::string link;
  AppendLinkPath(link, "a b/\xD0\x96%#?&.~_-");
  EXPECT_EQ(link, "a%20b/%D0%96%25%23%3F%26.~_-");
}

}  // namespace
}  // namespace kestrune
