// The texts of kestrune-cli in the user's language: English in the sources, other
// languages from the catalogues of po/ (po/ru.po), which the build compiles.
//
// A text for the user is written in English inside _("..."), with %s where a value goes:
//   PrintError(Format(_("%s: cannot open: %s\n"), {name, reason}));
// and its translation goes into po/ru.po (the build lists a text that lacks one, and the
// tests fail until it is there). N_("...") marks a text of a table that is translated
// where it is shown, with Translate. A text that tells a number has plural forms, chosen by
// the number as ngettext chooses them (English: one and many; Russian: three):
//   Format(P_("%s folder", "%s folders", count), {std::to_string(count)})
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrune {

/// Chooses the language of Translate as GNU programs choose theirs: on Linux the first of
/// LANGUAGE (a list such as "ru:en"), LC_ALL, LC_MESSAGES and LANG that is set, LANGUAGE
/// only when the locale is not C or POSIX, which speak English; the catalogues from
/// ../share/locale beside the program's own folder. On Windows LANGUAGE, else the user's
/// interface language, with the catalogues built into the program. Until it is called,
/// Translate gives its texts back unchanged.
void UseUserLanguage();

/// `english` in the language that UseUserLanguage chose; `english` itself for English, a
/// language without a catalogue and a text that its catalogue lacks.
const char* Translate(const char* english);

/// The form of a text for `count` in the language that UseUserLanguage chose, by the
/// catalogue's plural forms: `one` (English singular) and `many` (English plural) for
/// English and wherever the catalogue lacks the text. On Windows the forms are chosen by
/// the catalogue's language: Russian's three (1, 21; 2..4, 22..24; 0, 5..20, 25..30), or
/// English's two for any other language.
const char* TranslatePlural(const char* one, const char* many, std::uint64_t count);

/// `pattern` with each "%s" replaced by the next of `values`, in order.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace kestrune

#define _(english) ::kestrune::Translate(english)
#define N_(english) english
#define P_(one, many, count) ::kestrune::TranslatePlural(one, many, count)
