/*
 * Turns commands into their verbs and local times into ISO 8601 text and back, for the unit
 * records. IsoTime and EpochSeconds both read the offset from the `tm_gmtoff` of the same
 * `std::tm`, so the text and the epoch of one moment agree. ParseIsoTime reads such text back by
 * moving one cursor through it with the two helpers Digits and Take; each helper advances the
 * cursor only on success.
 */
#include "station/unit_record.h"

#include <array>
#include <charconv>

#include "core/str_printf.h"

namespace tarvek {

std::string_view OperationName(UnitCommand command) {
  switch (command) {
    case UnitCommand::Download:
      return "download";
    case UnitCommand::AutoProgram:
      return "auto";
    case UnitCommand::BlankCheck:
      return "blank";
    case UnitCommand::Erase:
      return "erase";
    case UnitCommand::Program:
      return "program";
    case UnitCommand::Verify:
      return "verify";
    case UnitCommand::WriteBmi:
      return "bmi";
    case UnitCommand::WriteEep:
      return "eep";
    case UnitCommand::ReadMain:
      return "read";
    case UnitCommand::ReadEep:
      return "readeep";
    case UnitCommand::ReadBmi:
      return "readbmi";
    case UnitCommand::ReadChecksum:
      return "checksum";
    case UnitCommand::ReadChipInfo:
      return "chipinfo";
    case UnitCommand::ReadAddress:
      return "readaddr";
  }
  // Reached only by a value outside the enumerators, which then has no verb.
  return "";
}

std::string IsoTime(const std::tm& local) {
  // The offset in minutes; its absolute value is split so that `%` stays positive. For example,
  // -19800 seconds (-05:30) gives -330 minutes, then hours 5, minutes 30 and the sign '-'.
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  return StrPrintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   offset < 0 ? '-' : '+', hours, minutes);
}

int64_t EpochSeconds(const std::tm& local) {
  std::tm copy = local;
  // timegm reads the fields as if they were UTC, so subtracting the offset gives the true UTC
  // second: 14:05 at +01:00 reads as 14:05 UTC, minus 3600 is 13:05 UTC. timegm takes a non-const
  // pointer, so the input is copied first.
  return static_cast<int64_t>(timegm(&copy)) - local.tm_gmtoff;
}

namespace {

// Reads `count` digits at `at`; false when they are not all there.
bool Digits(std::string_view text, size_t& at, size_t count, int& value) {
  // Checked before reading, so a short text fails instead of reading past its end.
  if (at + count > text.size()) return false;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + count, value);
  // Every one of the `count` characters must be consumed; "2a" for two digits fails.
  if (error != std::errc{} || end != first + count) return false;
  at += count;
  return true;
}

bool Take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<int64_t> ParseIsoTime(std::string_view text) {
  // Zeroed, so a time without seconds, or a date without a time, reads as 0 in those fields.
  std::tm t{};
  size_t at = 0;
  int year = 0, month = 0;
  if (!Digits(text, at, 4, year) || !Take(text, at, '-') || !Digits(text, at, 2, month) ||
      !Take(text, at, '-') || !Digits(text, at, 2, t.tm_mday)) {
    return std::nullopt;
  }
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  // The time part is optional, and either 'T' or a blank may separate it from the date.
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    ++at;
    if (!Digits(text, at, 2, t.tm_hour) || !Take(text, at, ':') || !Digits(text, at, 2, t.tm_min)) {
      return std::nullopt;
    }
    // Seconds are optional, but a ':' must be followed by two digits.
    if (Take(text, at, ':') && !Digits(text, at, 2, t.tm_sec)) return std::nullopt;
  }
  // Only the fields' ranges are checked; 60 seconds is let through for a leap second.
  if (month < 1 || month > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
      t.tm_min > 59 || t.tm_sec > 60) {
    return std::nullopt;
  }
  if (at == text.size()) {
    // With no offset the time is local; -1 lets mktime decide whether daylight saving applies.
    t.tm_isdst = -1;
    const std::time_t local = std::mktime(&t);
    if (local == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(local);
  }
  long offset = 0;
  if (text[at] == 'Z' && at + 1 == text.size()) {
    offset = 0;
  } else if (text[at] == '+' || text[at] == '-') {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours = 0, minutes = 0;
    if (!Digits(text, at, 2, hours)) return std::nullopt;
    // The colon is optional, so "+0100" and "+01:00" both read as one hour.
    Take(text, at, ':');
    if (!Digits(text, at, 2, minutes) || at != text.size() || hours > 23 || minutes > 59) {
      return std::nullopt;
    }
    // "-05:30" gives -19800, so the UTC result is 5.5 hours later than the fields read as UTC.
    offset = sign * (hours * 3600L + minutes * 60L);
  } else {
    return std::nullopt;
  }
  return static_cast<int64_t>(timegm(&t)) - offset;
}

}  // namespace tarvek
