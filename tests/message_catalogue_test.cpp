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
