/*
 * Converts between clock times and RFC 3339 text. Writing goes through the C library's local zone
 * and takes the offset from the broken-down time. Reading moves one position through the text with
 * small helpers that advance it on success, then checks the calendar fields, removes the offset to
 * reach UTC and clamps the result to the clock's range.
 */
#include "kube/util/rfc3339.hpp"

#include <ctime>

#include <fmt/format.h>

namespace lumavane::kube {

namespace chr = std::chrono;

std::string format_rfc3339_local(TimePoint t) {
  // floor is needed because a plain cast truncates toward zero: half a second before 1970 would
  // become second 0 instead of -1.
  auto secs = chr::floor<chr::seconds>(t);
  std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
  std::tm tm{};
  // When the local conversion fails, the time is written in UTC, with a zero offset so that the
  // text ends in "Z".
  if (!localtime_r(&tt, &tm)) {
    gmtime_r(&tt, &tm);
    tm.tm_gmtoff = 0;
  }
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                 tm.tm_hour, tm.tm_min, tm.tm_sec);
  long offset = tm.tm_gmtoff;
  if (offset == 0) return text + "Z";
  // The sign is taken off first so that both divisions work on a positive number: -16200 seconds
  // gives '-', 16200 / 3600 = 4 and 270 % 60 = 30, so "-04:30".
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  return text + fmt::format("{}{:02}:{:02}", sign, offset / 3600, offset / 60 % 60);
}

std::string format_rfc3339_local(const std::optional<TimePoint>& t) {
  if (!t) return "0001-01-01T00:00:00Z";
  return format_rfc3339_local(*t);
}

namespace {

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  // On failure `pos` stays where it was, but `out` may hold part of a number.
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Result<TimePoint> parse_rfc3339(std::string_view text) {
  Error bad("invalid RFC 3339 time \"" + std::string(text) + "\"");
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, pos, 4, year) || !expect(text, pos, '-') || !digits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !digits(text, pos, 2, day)) {
    return bad;
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return bad;
  ++pos;
  if (!digits(text, pos, 2, hour) || !expect(text, pos, ':') || !digits(text, pos, 2, minute) ||
      !expect(text, pos, ':') || !digits(text, pos, 2, second)) {
    return bad;
  }
  chr::nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    long long nanos = 0;
    int kept = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read past and dropped, not rounded, which also keeps `nanos`
      // from overflowing.
      if (kept < 9) {
        nanos = nanos * 10 + (text[pos] - '0');
        ++kept;
      }
      ++pos;
    }
    if (pos == start) return bad;
    // Scales a short fraction up to nanoseconds: ".25" leaves 25 with two digits kept, and seven
    // more tens make 250000000.
    for (; kept < 9; ++kept) nanos *= 10;
    fraction = chr::nanoseconds(nanos);
  }
  int offset_minutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!digits(text, pos, 2, oh) || !expect(text, pos, ':') || !digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return bad;
    }
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return bad;
  }
  if (pos != text.size()) return bad;

  chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                           chr::day(static_cast<unsigned>(day))};
  // The digit counts alone would let 2023-02-29 or month 13 through. A leap second written as :60
  // is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return bad;
  chr::sys_seconds utc = chr::sys_days(date) + chr::hours(hour) + chr::minutes(minute) + chr::seconds(second) -
                         chr::minutes(offset_minutes);
  // The clock's range ends in 2262; later times (such as "never expires"
  // stamps) are held as its end, earlier ones as its start.
  if (utc >= chr::floor<chr::seconds>(TimePoint::max())) return TimePoint::max();
  if (utc <= chr::ceil<chr::seconds>(TimePoint::min())) return TimePoint::min();
  // The range was compared in whole seconds first, because this cast to the clock's finer unit
  // would overflow for a year such as 2999.
  return chr::time_point_cast<TimePoint::duration>(utc) + chr::duration_cast<TimePoint::duration>(fraction);
}

}  // namespace lumavane::kube
