/*
 * Reduces URIs to comparable origins, checks origins and event names, and words the error texts
 * for failed commands. The functions keep no state, and the origin check is a plain text
 * comparison, so it depends on both sides being written the same way.
 */
#include "page_rules.hpp"

#include "command.hpp"

#include <algorithm>
#include <cctype>

namespace lumavane::framework {

std::string origin_of(std::string_view uri) {
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_start = scheme_end + 3;
  const auto authority_end = uri.find_first_of("/?#", authority_start);
  std::string_view authority =
      uri.substr(authority_start,
                 authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority_start);
  if (authority.find('@') != std::string_view::npos) return {};  // no user info in our origins
  std::string origin(uri.substr(0, authority_start));
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string host(authority);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin + host;
}

bool is_allowed_origin(std::string_view origin, std::span<const std::string_view> allowed) {
  // An empty origin, which origin_of returns on failure, is refused even if the list holds an
  // empty entry.
  if (origin.empty()) return false;
  return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string command_not_found_text(const std::string& command) { return "command " + command + " not found"; }

std::string invalid_args_text(const std::string& command, const std::string& key, const std::string& why) {
  return "invalid args `" + key + "` for command `" + command + "`: " + why;
}

}  // namespace lumavane::framework
