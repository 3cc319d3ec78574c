#include "stream/allowed_origins.hpp"

#include <algorithm>

namespace lumavane::stream {

std::string_view trim_spaces(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

bool originAllowed(std::string_view origin) {
  auto trimmed = trim_spaces(origin);
  return std::find(allowedOrigins.begin(), allowedOrigins.end(), trimmed) != allowedOrigins.end();
}

}  // namespace lumavane::stream
