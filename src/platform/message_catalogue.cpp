#include "platform/message_catalogue.h"

#include <cstring>

namespace kestrune {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

}  // namespace

MessageCatalogue::MessageCatalogue(std::span<const unsigned char> bytes) : m_bytes(bytes) {
  // The header: magic, revision, count, offset of the originals' table, of the translations'.
  if (bytes.size() < 20) return;
  const std::uint32_t magic = Word(0);
  if (magic != kMagic && magic != kMagicSwapped) return;
  m_swapped = magic == kMagicSwapped;
  if (Word(4) >> 16 != 0) return;  // a major revision this reader does not know
  const std::uint32_t count = Word(8);
  const std::uint32_t originals = Word(12);
  const std::uint32_t translations = Word(16);
  const std::uint64_t tableBytes = std::uint64_t{count} * 8;
  if (originals + tableBytes > bytes.size() || translations + tableBytes > bytes.size()) return;
  m_count = count;
  m_originals = originals;
  m_translations = translations;
}

std::uint32_t MessageCatalogue::Word(std::uint32_t offset) const {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t byte = m_bytes[offset + static_cast<std::uint32_t>(i)];
    word |= m_swapped ? byte << (8 * (3 - i)) : byte << (8 * i);
  }
  return word;
}

const char* MessageCatalogue::Text(std::uint32_t table, std::uint32_t index) const {
  const std::uint32_t length = Word(table + index * 8);
  const std::uint32_t offset = Word(table + index * 8 + 4);
  // The text and the NUL that msgfmt writes after it.
  if (std::uint64_t{offset} + length >= m_bytes.size() || m_bytes[offset + length] != 0)
    return nullptr;
  return reinterpret_cast<const char*>(m_bytes.data() + offset);
}

std::uint32_t MessageCatalogue::IndexOf(const char* original) const {
  // The empty original's translation is the catalogue's header, no text of the program's.
  if (*original == '\0') return m_count;
  // msgfmt sorts the originals by their bytes; one with plural forms by its first.
  std::uint32_t low = 0;
  std::uint32_t high = m_count;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const char* candidate = Text(m_originals, middle);
    if (candidate == nullptr) return m_count;
    const int order = std::strcmp(original, candidate);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return m_count;
}

const char* MessageCatalogue::Find(const char* original) const {
  const std::uint32_t index = IndexOf(original);
  if (index == m_count) return nullptr;
  const char* translation = Text(m_translations, index);
  return translation != nullptr && *translation != '\0' ? translation : nullptr;
}

const char* MessageCatalogue::FindPlural(const char* original, unsigned form) const {
  const std::uint32_t index = IndexOf(original);
  if (index == m_count) return nullptr;
  const char* translation = Text(m_translations, index);
  if (translation == nullptr) return nullptr;
  // The forms follow each other, each ending in a NUL, within the entry's length.
  const std::uint32_t length = Word(m_translations + index * 8);
  const char* const end = translation + length;
  const char* text = translation;
  for (unsigned skipped = 0; skipped < form; ++skipped) {
    text += std::strlen(text) + 1;
    if (text >= end) return nullptr;
  }
  return *text != '\0' ? text : nullptr;
}

unsigned PluralFormOf(std::string_view language, std::uint64_t count) {
  if (language == "ru" || language == "uk" || language == "be") {
    const std::uint64_t lastTwo = count % 100;
    const std::uint64_t last = count % 10;
    if (last == 1 && lastTwo != 11) return 0;
    if (last >= 2 && last <= 4 && (lastTwo < 10 || lastTwo >= 20)) return 1;
    return 2;
  }
  return count == 1 ? 0 : 1;
}

}  // namespace kestrune
