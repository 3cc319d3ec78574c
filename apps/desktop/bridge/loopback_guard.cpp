/*
 * Decides whether Host and Origin name the bridge's own address and port, with one text comparison
 * for both.
 */
#include "loopback_guard.hpp"

#include <boost/algorithm/string/predicate.hpp>

#include <string>

namespace lumavane::bridge {

namespace {

// The colon belongs to the suffix, so "localhost:13005" does not pass for 3005. What remains must
// equal a loopback name in full, not merely begin with one.
bool names_loopback_with_port(std::string_view authority, unsigned short port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!authority.ends_with(suffix)) return false;
  const std::string_view name = authority.substr(0, authority.size() - suffix.size());
  return name == "127.0.0.1" || boost::algorithm::iequals(name, "localhost");
}

}  // namespace

bool is_loopback_host(std::string_view host, unsigned short port) { return names_loopback_with_port(host, port); }

bool is_allowed_origin(std::string_view origin, bool present, unsigned short port) {
  if (!present) return true;
  constexpr std::string_view scheme = "http://";
  if (!origin.starts_with(scheme)) return false;
  return names_loopback_with_port(origin.substr(scheme.size()), port);
}

}  // namespace lumavane::bridge
