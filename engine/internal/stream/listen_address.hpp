#pragma once
// The address Start binds: "host:port" with a numeric or resolvable host
// ("[::1]:0" for IPv6); empty means "127.0.0.1:0".

#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "errors/result.hpp"

namespace lumavane::stream {

inline constexpr std::string_view default_listen_address = "127.0.0.1:0";

Result<boost::asio::ip::tcp::endpoint> resolve_listen_address(std::string_view address);

}  // namespace lumavane::stream
