// What a line tells of its entry besides its name: the texts of its size, its date and its
// type mark, each by a function of its own that every form of a listing can call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "listing/listing_options.h"
#include "platform/folder_source.h"

namespace kestrune {

/// The width of a size in bytes, as `tree -s` writes it (a greater number takes more).
inline constexpr std::size_t kBytesWidth = 11;
/// The width of a folder's total under DetailOptions::FolderTotals in bytes: enough for a
/// thousand terabytes, as the total is written in its place once it is known.
inline constexpr std::size_t kTotalBytesWidth = 15;
/// The width of a size in units (IEC or SI), as `tree -h` writes it: "4.0K", " 13M", "   0".
inline constexpr std::size_t kUnitsWidth = 4;

/// The text of `bytes` in `units`, right-aligned to at least `width` characters: in bytes
/// the number; in units of 1024 (K, M, G, T, P, E) or of 1000 (k, M, G, ...) one decimal
/// below ten units and none above, as `tree -h` and `tree --si` write them.
std::string SizeText(std::uint64_t bytes, SizeUnits units, std::size_t width);

/// The width of the size field of `details`: kUnitsWidth, or in bytes kBytesWidth or
/// kTotalBytesWidth.
std::size_t SizeWidth(const DetailOptions& details);

/// The text of the moment `seconds` since 1970 (UTC) in the user's time zone by strftime's
/// `format`. A moment the system's calendar can't place is written in UTC; one beyond any
/// calendar (or a format that gives more than 255 bytes) as "?".
std::string DateText(std::int64_t seconds, const std::string& format);

/// A day's date by the proleptic Gregorian calendar: Month 1 to 12, Day 1 to 31.
struct CivilDate {
  std::int64_t Year;
  std::int64_t Month;
  std::int64_t Day;
};

/// The date of the day `days` after 1970-01-01 (before it when negative).
CivilDate DateOfDay(std::int64_t days);

/// The mark that --classify puts after the name of `entry`: "/" a folder, "@" a link, "|" a
/// FIFO, "=" a socket, "*" a file that may be run; nothing for any other.
std::string_view ClassifyMark(const FolderEntry& entry);

/// Appends the bracketed field of `entry` and the two blanks after it, as `tree -s -D` writes
/// it: "[       4096 2026-12-01 10:00]  ". An entry whose details are not known gets "?" in
/// their place. With `sizeLater` the size is left blank, to be written in its place once it
/// is known (a folder's total). Gives the offset in `line` where the size stands.
std::size_t AppendDetails(std::string& line, const FolderEntry& entry, const DetailOptions& details,
                          bool sizeLater = false);

/// The last line of --report without its line end (UTF-8), in kestrune-cli's language with
/// its plural forms: "3 folders, 1 file" ("3 папки, 1 файл"), and the files' total size
/// when sizes are shown: ", 4.0K" or ", 4096 bytes".
std::string ReportText(std::uint64_t folders, std::uint64_t files, std::uint64_t bytes,
                       const DetailOptions& details);

}  // namespace kestrune
