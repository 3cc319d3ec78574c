#include "domain/shared/text.hpp"

namespace lumavane::shared {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool continuation(std::string_view s, std::size_t at) {
  return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// surrogates or code points past U+10FFFF), or 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  const auto next = at + 1 < s.size() ? static_cast<unsigned char>(s[at + 1]) : 0;
  if (c >= 0xc2 && c <= 0xdf) return continuation(s, at + 1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next >= 0xa0)) return 0;
    return continuation(s, at + 1) && continuation(s, at + 2) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if ((c == 0xf0 && next < 0x90) || (c == 0xf4 && next >= 0x90)) return 0;
    return continuation(s, at + 1) && continuation(s, at + 2) && continuation(s, at + 3) ? 4 : 0;
  }
  return 0;
}

void hex_escape(std::string& out, const char* prefix, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xf]);
}

}  // namespace

std::string TrimSpace(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t n = utf8_length(text, at);
      if (n == 0) {
        hex_escape(out, "\\x", c);
        ++at;
      } else if (c == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0) {
        // C1 controls are not printable.
        hex_escape(out, "\\u00", static_cast<unsigned char>(text[at + 1]));
        at += n;
      } else {
        out.append(text.substr(at, n));
        at += n;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          hex_escape(out, "\\x", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

}  // namespace lumavane::shared
