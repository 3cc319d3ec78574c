#include "stream/host_check.hpp"

#include <charconv>
#include <string>

#include <boost/algorithm/string/predicate.hpp>

#include "stream/allowed_origins.hpp"

namespace lumavane::stream {

namespace {

std::string literal_of(const boost::asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

}  // namespace

bool hostAllowed(std::string_view host, const boost::asio::ip::tcp::endpoint& local) {
  host = trim_spaces(host);
  // The port follows the last colon after the closing bracket of an IPv6 literal.
  std::string_view name = host;
  const auto bracket = host.rfind(']');
  const auto colon = host.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    name = host.substr(0, colon);
    const auto digits = host.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || port != local.port()) {
      return false;
    }
  }
  if (name.empty()) return false;
  return name == "127.0.0.1" || name == "[::1]" || boost::algorithm::iequals(name, "localhost") ||
         name == literal_of(local.address());
}

}  // namespace lumavane::stream
