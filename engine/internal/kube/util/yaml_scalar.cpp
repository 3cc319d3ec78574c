/*
 * Decides what an unquoted YAML scalar means by trying readings in a fixed order: null, boolean,
 * integer, float, and plain text when none fits. The quoting check runs the same resolver and then
 * adds YAML 1.1 forms that the resolver leaves as text, so a change to what resolves also changes
 * what must be quoted. The functions keep no state between calls.
 */
#include "kube/util/yaml_scalar.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace lumavane::kube {

namespace bj = boost::json;

namespace {

// The empty text is listed, so a scalar with nothing in it reads as null. Matching is exact: a
// spelling such as "nULL" stays text.
constexpr std::array<std::string_view, 5> null_words{"", "~", "null", "Null", "NULL"};
constexpr std::array<std::string_view, 11> true_words{"true", "True", "TRUE", "yes", "Yes", "YES",
                                                      "on",   "On",   "ON",   "y",   "Y"};
constexpr std::array<std::string_view, 11> false_words{"false", "False", "FALSE", "no", "No", "NO",
                                                       "off",   "Off",   "OFF",   "n",  "N"};

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& words) {
  for (auto w : words) {
    if (s == w) return true;
  }
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base used here, so the caller's single `d >= base` test refuses both foreign
  // characters and digits too big for the base.
  return 99;
}

// Integers: decimal, 0x hex, 0o or leading-zero octal, 0b binary; "_" may
// separate digits.
std::optional<bj::value> resolve_integer(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != '_') s.push_back(c);
  }
  // The leading underscore is looked for in the original text, since `s` has already lost it;
  // otherwise "_1" would read as 1.
  if (s.empty() || text.front() == '_') return std::nullopt;
  std::string_view body = s;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  int base = 10;
  // A prefix counts only with something after it. A bare "0x" falls to the leading-zero branch
  // below, where 'x' is no octal digit, and so ends up as text.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    base = 16;
    body.remove_prefix(2);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'o' || body[1] == 'O')) {
    base = 8;
    body.remove_prefix(2);
  } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'b' || body[1] == 'B')) {
    base = 2;
    body.remove_prefix(2);
  } else if (body.size() > 1 && body[0] == '0') {
    // "017" becomes 1 * 8 + 7 = 15. "09" fails here because 9 is not octal, and the float reading
    // then makes it 9.0.
    base = 8;
    body.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : body) {
    int d = digit_value(c);
    if (d >= base) return std::nullopt;
    // Tests for overflow by division, before the multiplication can wrap. For 18446744073709551616
    // the last digit is 6 and the limit is 1844674407370955160, which the 1844674407370955161 read
    // so far exceeds.
    if (magnitude >
        (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
      overflow = true;
    }
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  // The caller goes on to the float reading, so an oversized decimal integer becomes a double,
  // while an oversized hex one stays text.
  if (overflow) return std::nullopt;
  constexpr auto int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > int64_max + 1) return std::nullopt;
    // The lowest int64 has no positive counterpart, so 2^63 cannot be cast and negated like the
    // smaller magnitudes.
    if (magnitude == int64_max + 1) return bj::value(std::numeric_limits<std::int64_t>::min());
    return bj::value(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > int64_max) return bj::value(magnitude);
  return bj::value(static_cast<std::int64_t>(magnitude));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? and the named infinities and NaN.
std::optional<bj::value> resolve_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    double inf = std::numeric_limits<double>::infinity();
    return bj::value(negative ? -inf : inf);
  }
  // Compared with the whole text, not `body`: a signed infinity is accepted, but "-.nan" stays
  // text.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return bj::value(std::numeric_limits<double>::quiet_NaN());

  std::size_t pos = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (pos < body.size() && is_digit(body[pos])) ++pos, ++int_digits;
  if (pos < body.size() && body[pos] == '.') {
    ++pos;
    while (pos < body.size() && is_digit(body[pos])) ++pos, ++frac_digits;
  }
  // One digit on either side of the dot is enough (".5", "5."), but "." or "-" alone is not a
  // number.
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
    ++pos;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) ++pos;
    std::size_t exp_digits = 0;
    while (pos < body.size() && is_digit(body[pos])) ++pos, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over refuses the number: "1.2.3" stops at its second dot. Underscores are not
  // skipped here, so "1_0.5" stays text.
  if (pos != body.size()) return std::nullopt;
  // strtod needs a terminating null, which a string_view does not promise. The grammar is checked
  // beforehand because strtod also takes forms such as hex and stops quietly at trailing text.
  std::string copy(s);
  return bj::value(std::strtod(copy.c_str(), nullptr));
}

// YAML 1.1 timestamps begin with a four-digit year and a dash.
bool looks_like_date(std::string_view s) {
  // Six characters cover the year, the dash and one digit, and keep s[5] in bounds. The rest is
  // not examined, so "2024-1abc" counts as a date too and merely gets quotes.
  if (s.size() < 6) return false;
  for (int i = 0; i < 4; ++i) {
    if (!is_digit(s[static_cast<std::size_t>(i)])) return false;
  }
  return s[4] == '-' && is_digit(s[5]);
}

// YAML 1.1 sexagesimal numbers: [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
bool looks_sexagesimal(std::string_view s) {
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  if (pos >= s.size() || !is_digit(s[pos])) return false;
  while (pos < s.size() && (is_digit(s[pos]) || s[pos] == '_')) ++pos;
  int groups = 0;
  while (pos < s.size() && s[pos] == ':') {
    ++pos;
    std::size_t start = pos;
    while (pos < s.size() && is_digit(s[pos]) && pos - start < 2) ++pos;
    if (pos == start) return false;
    // A two-digit group must be below 60: "1:20" passes and "1:61" does not. A third digit stays
    // unread and fails the final length test.
    if (pos - start == 2 && s[start] > '5') return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && (is_digit(s[pos]) || s[pos] == '_')) ++pos;
  }
  return pos == s.size();
}

}  // namespace

bj::value resolve_plain_scalar(std::string_view text) {
  if (one_of(text, null_words)) return nullptr;
  if (one_of(text, true_words)) return true;
  if (one_of(text, false_words)) return false;
  if (!text.empty()) {
    char c = text.front();
    if (is_digit(c) || c == '+' || c == '-' || c == '.' || c == '_') {
      // Integers go first because the float grammar also matches "42" and would turn it into a
      // double.
      if (auto i = resolve_integer(text)) return *i;
      if (auto f = resolve_float(text)) return *f;
    }
  }
  return bj::string(text);
}

bool needs_quotes_to_stay_text(std::string_view text) {
  if (!resolve_plain_scalar(text).is_string()) return true;
  // In YAML 1.1 "<<" is the merge key and "=" the default-value key, so both need quotes although
  // the resolver above calls them text.
  return looks_like_date(text) || looks_sexagesimal(text) || text == "<<" || text == "=";
}

}  // namespace lumavane::kube
