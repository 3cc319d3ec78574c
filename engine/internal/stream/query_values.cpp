/*
 * Looks up one key in a query by walking its pairs from the left, decoding each name and, on a
 * match, its value. QueryValues first runs the whole target through parse_request_target and keeps
 * its own copy of the query, so it does not depend on the target's lifetime.
 */
#include "stream/query_values.hpp"

#include "stream/request_target.hpp"

namespace lumavane::stream {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None when an escape is not "%" and two hexadecimal digits.
std::optional<std::string> form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else {
      // The "%" and two digits must still fit: in "a%4" two characters are left at the "%", so the
      // text is refused.
      if (text.size() - i < 3) return std::nullopt;
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> form_value(std::string_view query, std::string_view key) {
  while (true) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    // The name is decoded before the comparison, so "to%6Ben=v" answers for "token".
    if (auto name = form_decode(pair.substr(0, equals)); name && *name == key) {
      if (equals == std::string_view::npos) return std::string();
      // A value that fails to decode does not end the search: "token=%zz&token=b" yields "b".
      if (auto value = form_decode(pair.substr(equals + 1))) return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

QueryValues::QueryValues(std::string_view target) {
  if (auto parsed = parse_request_target(target)) query_ = std::string(parsed->query);
}

std::string QueryValues::get(std::string_view key) const { return form_value(query_, key).value_or(std::string()); }

}  // namespace lumavane::stream
