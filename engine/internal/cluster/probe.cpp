/*
 * Tests whether a server's address accepts TCP connections. The URL is reduced to a host and port,
 * the name is resolved and a connection is opened and closed again; no TLS or HTTP is spoken, so
 * success says nothing of the API's health.
 */
#include "cluster/probe.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include "calls/bounded.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

asio::awaitable<Status> async_connect_once(std::string host, std::string port) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
  if (resolve_ec) co_return Error::from_code(resolve_ec, "resolve " + host);
  tcp::socket socket(executor);
  // Tries the resolved addresses in turn until one accepts, so one dead address does not fail the
  // probe.
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  if (connect_ec) co_return Error::from_code(connect_ec, "connect " + host + ":" + port);
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return Status{};
}

}  // namespace

std::optional<ProbeAddress> probe_address(std::string_view server) {
  auto url = boost::urls::parse_uri(server);
  if (!url) return std::nullopt;
  ProbeAddress out;
  out.host = url->host_address();
  if (out.host.empty()) return std::nullopt;
  out.port = url->has_port() && !url->port().empty() ? std::string(url->port())
             : url->scheme() == "https"              ? "443"
                                                     : "80";
  return out;
}

asio::awaitable<bool> async_probeEndpoint(std::string server, std::chrono::milliseconds limit) {
  auto address = probe_address(server);
  if (!address) co_return false;
  // One limit covers resolving and connecting together.
  auto outcome = co_await bounded(CallContext::with_timeout(limit), async_connect_once(address->host, address->port));
  co_return outcome.ok();
}

}  // namespace lumavane::cluster
