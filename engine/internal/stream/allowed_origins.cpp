#include "stream/allowed_origins.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace lumavane::stream {

std::string_view trim_spaces(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

unsigned devServerPortFrom(const char* value) {
  if (value == nullptr) return defaultDevServerPort;
  const std::string_view text(value);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || port == 0 || port > 65535) {
    return defaultDevServerPort;
  }
  return port;
}

bool originAllowed(std::string_view origin, unsigned devServerPort) {
  auto trimmed = trim_spaces(origin);
  if (std::find(allowedOrigins.begin(), allowedOrigins.end(), trimmed) != allowedOrigins.end()) return true;
  const std::string port = ":" + std::to_string(devServerPort);
  return trimmed == "http://localhost" + port || trimmed == "http://127.0.0.1" + port;
}

bool originAllowed(std::string_view origin) {
  static const unsigned devServerPort = devServerPortFrom(std::getenv(std::string(devServerPortVariable).c_str()));
  return originAllowed(origin, devServerPort);
}

}  // namespace lumavane::stream
