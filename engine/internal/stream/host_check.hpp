#pragma once
// The Host check of every request: a page that a DNS rebinding has pointed
// at the loopback port still names its own host, so only the server's own
// names pass (as kubectl proxy does).

#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace lumavane::stream {

// True for "127.0.0.1", "localhost" (any case), "[::1]" or the literal of
// `local`'s address, each with no port or with `local`'s port.
bool hostAllowed(std::string_view host, const boost::asio::ip::tcp::endpoint& local);

}  // namespace lumavane::stream
