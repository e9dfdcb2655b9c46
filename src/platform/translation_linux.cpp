#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "platform/translation.h"

namespace kestrune {
namespace {

constexpr const char* kDomain = "kestrune-cli";

// share/locale beside the folder that holds the program: /usr/share/locale for
// /usr/bin/kestrune-cli, and the build folder's own for a program run where it was built.
std::string CatalogueFolder() {
  std::string program(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) return KESTRUNE_LOCALEDIR;
  program.resize(static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return program.substr(0, slash) + "/../share/locale";
}

}  // namespace

void UseUserLanguage() {
  // The C library's gettext reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG itself, and like
  // every GNU program this one speaks English in the C locale whatever LANGUAGE says.
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kDomain, CatalogueFolder().c_str());
  // The program's texts are UTF-8 whatever the locale's character set.
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Translate(const char* english) {
  // gettext("") is the catalogue's header.
  return *english == '\0' ? english : dgettext(kDomain, english);
}

const char* TranslatePlural(const char* one, const char* many, std::uint64_t count) {
  // ngettext's number is an unsigned long, of 32 bits on some systems: a number of a
  // million or more takes the form of one with the same last six digits past a million,
  // as the rules of plural forms look at the last digits only.
  constexpr std::uint64_t kMillion = 1'000'000;
  const auto n = static_cast<unsigned long>(count < kMillion ? count : count % kMillion + kMillion);
  return dngettext(kDomain, one, many, n);
}

}  // namespace kestrune
