// A compiled gettext catalogue (a .mo file, as msgfmt writes it) read from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrune {

/// Which plural form a catalogue of `language` ("ru") uses for `count`: of Russian (and
/// Ukrainian and Belarusian) 0 for 1, 21, 101; 1 for 2..4, 22..24; 2 for 0, 5..20, 25..30,
/// 111, as their catalogues' Plural-Forms say; of any other language 0 for 1 and 1 for the
/// rest, as English's.
unsigned PluralFormOf(std::string_view language, std::uint64_t count);

/// The translations of one .mo catalogue held in memory, which must outlive it.
class MessageCatalogue {
 public:
  /// Reads `bytes`; a catalogue that is not a well-formed .mo file of either byte order
  /// translates nothing.
  explicit MessageCatalogue(std::span<const unsigned char> bytes);

  /// The translation of `original`, or nullptr when the catalogue has none (and for the
  /// empty text, whose translation is the catalogue's header).
  const char* Find(const char* original) const;
  /// Form `form` (0 the first) of the translation of `original`, a text with plural forms
  /// (whose entry is "one\0many"), or nullptr when the catalogue has none or fewer forms.
  const char* FindPlural(const char* original, unsigned form) const;

 private:
  std::uint32_t Word(std::uint32_t offset) const;
  /// The text of entry `index` of the table at `table`, or nullptr when it lies outside.
  const char* Text(std::uint32_t table, std::uint32_t index) const;
  /// The index of the entry of `original` (its text up to the first NUL), or m_count.
  std::uint32_t IndexOf(const char* original) const;

  std::span<const unsigned char> m_bytes;
  bool m_swapped = false;
  std::uint32_t m_count = 0;
  std::uint32_t m_originals = 0;
  std::uint32_t m_translations = 0;
};

}  // namespace kestrune
