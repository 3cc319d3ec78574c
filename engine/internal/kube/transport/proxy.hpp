#pragma once
// Reaching the API server through an HTTP proxy with CONNECT.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "errors/result.hpp"
#include "kube/transport/server_stream.hpp"

namespace lumavane::kube {

struct ProxyEndpoint {
  std::string host;
  std::string port;
  // "Basic ..." from the URL's user information, or empty. Never logged.
  std::string authorization;
};

// "host:port", with an IPv6 host in brackets.
std::string host_port(std::string_view host, std::string_view port);

// Parses "http://[user[:password]@]host[:port][/]"; the port defaults to 80.
// Other schemes are refused. Error texts never repeat the user information.
Result<ProxyEndpoint> parse_proxy_url(std::string_view url);

// Asks the proxy on `stream` (already connected to it) for a tunnel to
// host:port. Runs until done; the caller bounds it with its call context.
boost::asio::awaitable<Status> async_proxy_connect(ServerStream::TcpStream& stream, const ProxyEndpoint& proxy,
                                                   std::string_view host, std::string_view port);

}  // namespace lumavane::kube
