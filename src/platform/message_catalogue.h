// A compiled gettext catalogue (a .mo file, as msgfmt writes it) read from memory.
#pragma once

#include <cstdint>
#include <span>

namespace kestrune {

/// The translations of one .mo catalogue held in memory, which must outlive it.
class MessageCatalogue {
 public:
  /// Reads `bytes`; a catalogue that is not a well-formed .mo file of either byte order
  /// translates nothing.
  explicit MessageCatalogue(std::span<const unsigned char> bytes);

  /// The translation of `original`, or nullptr when the catalogue has none (and for the
  /// empty text, whose translation is the catalogue's header).
  const char* Find(const char* original) const;

 private:
  std::uint32_t Word(std::uint32_t offset) const;
  /// The text of entry `index` of the table at `table`, or nullptr when it lies outside.
  const char* Text(std::uint32_t table, std::uint32_t index) const;

  std::span<const unsigned char> m_bytes;
  bool m_swapped = false;
  std::uint32_t m_count = 0;
  std::uint32_t m_originals = 0;
  std::uint32_t m_translations = 0;
};

}  // namespace kestrune
