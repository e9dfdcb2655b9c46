// The reader of compiled catalogues that kestrune-cli.exe looks its texts up in, on the
// build's own Russian catalogue in both byte orders, and on every cut of it.
#include "platform/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestrune {
namespace {

std::vector<unsigned char> Bytes(const std::string& path) {
  const std::string text = test::ReadFile(path);
  return {text.begin(), text.end()};
}

struct Lookup {
  const char* original;
  const char* translation;  // nullptr: none
};
const Lookup kLookups[] = {
    {"standard output", "стандартный вывод"},
    {"write error: %s", "ошибка записи: %s"},
    {"Usage: kestrune-cli [OPTION]... [FOLDER [DEPTH]]\n",
     "Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]\n"},
    {"No such file or directory", "нет такого файла или папки"},
    // Texts the catalogue lacks, before, between and after its own in their order.
    {"", nullptr},
    {" ", nullptr},
    {"standard outpu", nullptr},
    {"standard output ", nullptr},
    {"\xFF", nullptr},
};

TEST(MessageCatalogueTest, FindsTheTranslationsInEitherByteOrder) {
  for (const char* path : {KESTRUNE_TEST_CATALOGUE, KESTRUNE_TEST_CATALOGUE_BIG_ENDIAN}) {
    SCOPED_TRACE(path);
    const std::vector<unsigned char> bytes = Bytes(path);
    ASSERT_GT(bytes.size(), 1000u);
    const MessageCatalogue catalogue(bytes);
    for (const Lookup& lookup : kLookups) {
      const char* found = catalogue.Find(lookup.original);
      if (lookup.translation == nullptr) {
        EXPECT_EQ(found, nullptr) << lookup.original;
      } else {
        ASSERT_NE(found, nullptr) << lookup.original;
        EXPECT_STREQ(found, lookup.translation);
      }
    }
  }
}

// A text with plural forms: each form of the entry by its number, none past the last; and
// which form a count takes, as the Russian catalogue's Plural-Forms and English's say.
TEST(MessageCatalogueTest, FindsEachPluralForm) {
  for (const char* path : {KESTRUNE_TEST_CATALOGUE, KESTRUNE_TEST_CATALOGUE_BIG_ENDIAN}) {
    SCOPED_TRACE(path);
    const std::vector<unsigned char> bytes = Bytes(path);
    const MessageCatalogue catalogue(bytes);
    const char* const forms[] = {"%s папка", "%s папки", "%s папок"};
    for (unsigned form = 0; form < 3; ++form) {
      const char* found = catalogue.FindPlural("%s folder", form);
      ASSERT_NE(found, nullptr) << form;
      EXPECT_STREQ(found, forms[form]);
    }
    EXPECT_EQ(catalogue.FindPlural("%s folder", 3), nullptr);
    EXPECT_EQ(catalogue.FindPlural("%s folders", 0), nullptr);
    EXPECT_STREQ(catalogue.FindPlural("standard output", 0), "стандартный вывод");
    EXPECT_EQ(catalogue.FindPlural("standard output", 1), nullptr);
  }
  const struct {
    std::uint64_t Count;
    unsigned Russian;
    unsigned English;
  } counts[] = {{0, 2, 1},  {1, 0, 0},   {2, 1, 1},   {4, 1, 1},    {5, 2, 1},
                {11, 2, 1}, {12, 2, 1},  {14, 2, 1},  {21, 0, 1},   {22, 1, 1},
                {25, 2, 1}, {101, 0, 1}, {111, 2, 1}, {1001, 0, 1}, {UINT64_MAX, 2, 1}};
  for (const auto& c : counts) {
    EXPECT_EQ(PluralFormOf("ru", c.Count), c.Russian) << c.Count;
    EXPECT_EQ(PluralFormOf("en", c.Count), c.English) << c.Count;
  }
}

// A catalogue cut anywhere (a file read in part) translates what lies wholly inside the
// part, or nothing, and reads no byte beyond it (AddressSanitizer sees each cut alone).
TEST(MessageCatalogueTest, ACutCatalogueReadsNothingBeyondItsEnd) {
  const std::vector<unsigned char> whole = Bytes(KESTRUNE_TEST_CATALOGUE);
  const MessageCatalogue reference(whole);
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + size);
    const MessageCatalogue catalogue(cut);
    for (const Lookup& lookup : kLookups) {
      const char* found = catalogue.Find(lookup.original);
      if (found != nullptr) {
        EXPECT_STREQ(found, reference.Find(lookup.original)) << size;
      }
    }
  }
  // Not a catalogue at all.
  const std::vector<unsigned char> text = {'m',  's', 'g',  'i', 'd', ' ', '"', '"',
                                           '\n', 'm', 's',  'g', 's', 't', 'r', ' ',
                                           '"',  '"', '\n', 0,   0,   0,   0,   0};
  EXPECT_EQ(MessageCatalogue(text).Find("standard output"), nullptr);
}

}  // namespace
}  // namespace kestrune
