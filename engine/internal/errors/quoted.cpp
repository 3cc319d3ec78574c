/*
 * Puts text in double quotes with escapes, and checks text for well-formed UTF-8. Both walk the
 * bytes with utf8_sequence(), which gives the length of the sequence at a position or 0, so they
 * agree on what counts as valid.
 */
#include "errors/quoted.hpp"

namespace lumavane {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view s, std::size_t at) {
  // char may be signed; without the cast, bytes from 0x80 up would compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  // The narrowed bounds hold for the second byte only; later bytes take the full 0x80 to 0xbf.
  unsigned char lo = 0x80, hi = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    n = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    n = 3;
    if (b0 == 0xe0) lo = 0xa0;  // overlong
    if (b0 == 0xed) hi = 0x9f;  // surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    n = 4;
    if (b0 == 0xf0) lo = 0x90;  // overlong
    if (b0 == 0xf4) hi = 0x8f;  // past U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end.
  if (at + n > s.size()) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return n;
}

}  // namespace

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t n = utf8_sequence(text, at);
    // Lengths 1 (ASCII) and 0 (invalid) both fall through to the switch.
    if (n > 1) {
      // C1 controls are not printable; every other sequence stays as it is.
      const bool c1 = c == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
      if (c1) {
        out += "\\u00";
        out.push_back(kHex[(static_cast<unsigned char>(text[at + 1]) >> 4) & 0xf]);
        out.push_back(kHex[static_cast<unsigned char>(text[at + 1]) & 0xf]);
      } else {
        out.append(text.substr(at, n));
      }
      at += n;
      continue;
    }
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
        if (c >= 0x20 && c < 0x7f) {
          out.push_back(static_cast<char>(c));
        } else {
          // An invalid byte is escaped alone and the scan resumes at the next one, so a cut e2 82
          // gives \xe2\x82.
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        }
    }
    ++at;
  }
  out.push_back('"');
  return out;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = utf8_sequence(bytes, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

}  // namespace lumavane
