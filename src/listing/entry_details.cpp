#include "listing/entry_details.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "platform/local_time.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

void PadLeft(std::string& text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
}

// The calendar time of `seconds` in UTC, for moments the system's calendar can't place:
// days to a civil date by the proleptic Gregorian calendar. False beyond the years a
// std::tm holds.
bool UtcTime(std::int64_t seconds, std::tm& time) {
  constexpr std::int64_t kDay = 86400;
  std::int64_t days = seconds / kDay;
  std::int64_t rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  const auto [year, month, day] = DateOfDay(days);
  if (year - 1900 < INT32_MIN / 2 || year - 1900 > INT32_MAX / 2) return false;
  time = {};
  time.tm_year = static_cast<int>(year - 1900);
  time.tm_mon = static_cast<int>(month - 1);
  time.tm_mday = static_cast<int>(day);
  time.tm_hour = static_cast<int>(rest / 3600);
  time.tm_min = static_cast<int>(rest / 60 % 60);
  time.tm_sec = static_cast<int>(rest % 60);
  time.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  time.tm_yday = kBeforeMonth[month - 1] + static_cast<int>(day - 1) + (leap && month > 2);
  return true;
}

}  // namespace

// After H. Hinnant's civil_from_days.
CivilDate DateOfDay(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

std::string SizeText(std::uint64_t bytes, SizeUnits units, std::size_t width) {
  char text[32];
  if (units == SizeUnits::Bytes) {
    std::snprintf(text, sizeof text, "%" PRIu64, bytes);
  } else {
    // As tree does: whole units until fewer than base * base remain, then one step in
    // fractions.
    const std::uint64_t base = units == SizeUnits::Binary ? 1024 : 1000;
    const char* const names = units == SizeUnits::Binary ? " KMGTPE" : " kMGTPE";
    int unit = bytes < base ? 0 : 1;
    std::uint64_t value = bytes;
    for (; value >= base * base; ++unit) value /= base;
    if (unit == 0) {
      std::snprintf(text, sizeof text, "%" PRIu64, value);
    } else {
      const double shown = static_cast<double>(value) / static_cast<double>(base);
      std::snprintf(text, sizeof text, value / base >= 10 ? "%3.0f%c" : "%3.1f%c", shown,
                    names[unit]);
    }
  }
  std::string result = text;
  PadLeft(result, width);
  return result;
}

std::size_t SizeWidth(const DetailOptions& details) {
  if (details.Units != SizeUnits::Bytes) return kUnitsWidth;
  return details.FolderTotals ? kTotalBytesWidth : kBytesWidth;
}

std::string DateText(std::int64_t seconds, const std::string& format) {
  std::tm time{};
  if (!LocalTime(seconds, time) && !UtcTime(seconds, time)) return "?";
  if (format.empty()) return {};
  std::array<char, 256> text;
  // A format that gives nothing gives 0, as one that gives too much: "?" for the latter.
  const std::size_t length = std::strftime(text.data(), text.size(), format.c_str(), &time);
  if (length == 0) {
    std::array<char, 512> wider;
    return std::strftime(wider.data(), wider.size(), format.c_str(), &time) == 0 ? "" : "?";
  }
  return std::string(text.data(), length);
}

std::string_view ClassifyMark(const FolderEntry& entry) {
  if (entry.IsLink) return "@";
  if (entry.IsFolder) return "/";
  switch (entry.Type) {
    case EntryType::Fifo:
      return "|";
    case EntryType::Socket:
      return "=";
    case EntryType::Device:
    case EntryType::Plain:
      break;
  }
  return entry.Executable ? "*" : "";
}

std::size_t AppendDetails(std::string& line, const FolderEntry& entry, const DetailOptions& details,
                          bool sizeLater) {
  line += '[';
  const std::size_t sizeAt = line.size();
  if (details.Size) {
    const std::size_t width = SizeWidth(details);
    if (sizeLater) {
      line.append(width, ' ');
    } else if (entry.HasDetails) {
      line += SizeText(entry.Size, details.Units, width);
    } else {
      line.append(width - 1, ' ');
      line += '?';
    }
  }
  if (details.Date) {
    if (details.Size) line += ' ';
    line += entry.HasDetails ? DateText(entry.Modified, details.TimeFormat) : "?";
  }
  line += "]  ";
  return sizeAt;
}

std::string ReportText(std::uint64_t folders, std::uint64_t files, std::uint64_t bytes,
                       const DetailOptions& details) {
  // TRANSLATORS: the last line of --report: "2 folders, 5 files, 4096 bytes".
  std::string text = Format(P_("%s folder", "%s folders", folders), {std::to_string(folders)});
  text += ", ";
  text += Format(P_("%s file", "%s files", files), {std::to_string(files)});
  if (details.Size) {
    text += ", ";
    if (details.Units == SizeUnits::Bytes) {
      text += Format(P_("%s byte", "%s bytes", bytes), {std::to_string(bytes)});
    } else {
      text += SizeText(bytes, details.Units, 0);
    }
  }
  return text;
}

}  // namespace kestrune
