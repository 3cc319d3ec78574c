#include "cluster/names.hpp"

#include <locale.h>
#include <clocale>
#include <cwctype>
#include <optional>

namespace lumavane::cluster {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decodes one UTF-8 code point at `i`; an invalid or truncated sequence
// yields nullopt and advances by one byte.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + len > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_of_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += len;
  return cp;
}

// The C.UTF-8 character classes, made once; case folding does not depend on
// the process locale.
locale_t utf8_ctype() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(nullptr)) return c;
  // Upper then lower maps the title-case and special forms onto one.
  auto w = static_cast<wint_t>(c);
  return static_cast<char32_t>(towlower_l(towupper_l(w, loc), loc));
}

}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string sanitizeConfigName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    auto cp = next_code_point(name, i);
    bool keep = cp && *cp < 0x80 &&
                ((*cp >= 'a' && *cp <= 'z') || (*cp >= 'A' && *cp <= 'Z') || (*cp >= '0' && *cp <= '9') || *cp == '-' ||
                 *cp == '_');
    out.push_back(keep ? static_cast<char>(*cp) : '_');
  }
  return out;
}

std::string file_name_base(std::string_view given, std::string_view current_context) {
  std::string_view base = !given.empty() ? given : !current_context.empty() ? current_context : "cluster";
  return sanitizeConfigName(base);
}

std::string detected_import_tag(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Everything from the last dot on is the extension, also in a name that
  // starts with its only dot.
  if (auto dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  return base.empty() ? "cluster" : std::string(base);
}

bool equal_fold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto ia = i, jb = j;
    auto ca = next_code_point(a, i);
    auto cb = next_code_point(b, j);
    if (!ca || !cb) {
      // Invalid bytes match only the same bytes.
      if (a.substr(ia, i - ia) != b.substr(jb, j - jb)) return false;
      continue;
    }
    if (*ca != *cb && fold(*ca) != fold(*cb)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace lumavane::cluster
