#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/built_in_catalogues.h"
#include "platform/message_catalogue.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

// Set once by UseUserLanguage, before any thread of the program's own starts; read only.
std::optional<MessageCatalogue> g_catalogue;
std::string_view g_language;

// The built-in catalogue of the language that `name` names ("ru", "ru_RU", "ru-RU",
// "ru_RU.UTF-8", "ru@variant"), or nullptr.
const BuiltInCatalogue* CatalogueOf(std::string_view name) {
  const std::string_view language = name.substr(0, name.find_first_of("_-.@"));
  for (const BuiltInCatalogue& catalogue : kBuiltInCatalogues) {
    if (language == catalogue.Language) return &catalogue;
  }
  return nullptr;
}

// The user's interface language as a name such as "ru-RU"; empty when the system gives none.
std::string InterfaceLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  std::string ascii;
  for (const wchar_t* c = name; *c != L'\0'; ++c) ascii += static_cast<char>(*c & 0x7f);
  return ascii;
}

// The catalogue that the user asks for: the first language of LANGUAGE (a list separated
// by ":") that has one, up to a "C" or "POSIX", which is English, as GNU gettext reads it;
// without LANGUAGE, the interface language's.
const BuiltInCatalogue* ChosenCatalogue() {
  const char* list = std::getenv("LANGUAGE");
  if (list == nullptr || *list == '\0') return CatalogueOf(InterfaceLanguage());
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::string_view item = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    if (item == "C" || item == "POSIX") return nullptr;
    if (const BuiltInCatalogue* catalogue = CatalogueOf(item)) return catalogue;
  }
  return nullptr;
}

}  // namespace

void UseUserLanguage() {
  if (const BuiltInCatalogue* catalogue = ChosenCatalogue()) {
    g_catalogue.emplace(catalogue->Bytes);
    g_language = catalogue->Language;
  }
}

const char* Translate(const char* english) {
  if (!g_catalogue || *english == '\0') return english;
  const char* translation = g_catalogue->Find(english);
  return translation != nullptr ? translation : english;
}

const char* TranslatePlural(const char* one, const char* many, std::uint64_t count) {
  const char* english = count == 1 ? one : many;
  if (!g_catalogue || *one == '\0') return english;
  const char* translation = g_catalogue->FindPlural(one, PluralFormOf(g_language, count));
  return translation != nullptr ? translation : english;
}

}  // namespace kestrune
