// The texts of kestrune-cli in the user's language: English in the sources, other
// languages from the catalogues of po/ (po/ru.po), which the build compiles.
//
// A text for the user is written in English inside _("..."), with %s where a value goes:
//   PrintError(Format(_("%s: cannot open: %s\n"), {name, reason}));
// and its translation goes into po/ru.po (the build lists a text that lacks one, and the
// tests fail until it is there). N_("...") marks a text of a table that is translated
// where it is shown, with Translate.
#pragma once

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

/// `pattern` with each "%s" replaced by the next of `values`, in order.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace kestrune

#define _(english) ::kestrune::Translate(english)
#define N_(english) english
