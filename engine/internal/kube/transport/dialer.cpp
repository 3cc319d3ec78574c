/*
 * Turns a dial plan into a connected stream in a fixed order: resolve, connect over TCP, set
 * socket options, open the proxy tunnel if there is one, then handshake if TLS is wanted. Each
 * step returns its error at once, and the stream built so far is released with the coroutine's
 * locals. Lookup and TCP failures share one error code, while the text tells them apart.
 */
#include "kube/transport/dialer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "kube/transport/proxy.hpp"
#include "kube/transport/tls_context.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A peer that went away without a word (a dropped VPN, a sleeping laptop, a
// NAT that forgot the connection) is found by the kernel within half a
// minute: probes after 10 s of quiet, every 5 s, 3 unanswered end it; data
// sent and not acknowledged for 25 s ends it too.
void keep_alive(tcp::socket& socket) {
  const int fd = socket.native_handle();
  const int on = 1;
  const int idle = 10;
  const int interval = 5;
  const int count = 3;
  // Matches the probe schedule: 10 s of quiet plus 3 probes 5 s apart is also 25 s. Results of the
  // calls below are ignored, so a refused option does not fail the dial.
  const unsigned user_timeout_ms = 25'000;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

Error connect_error(std::string text) { return Error::from_code(TransportErrc::connect_failed, std::move(text)); }

asio::awaitable<Result<tcp::resolver::results_type>> async_resolve(const std::string& host, const std::string& port) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (!ec) {
    // Literal addresses need no resolver thread.
    auto number = static_cast<unsigned short>(std::stoul(port));
    // Wrapped as a one-entry result list, so the caller connects the same way as after a real
    // lookup.
    co_return tcp::resolver::results_type::create(tcp::endpoint(address, number), host, port);
  }
  tcp::resolver resolver(ex);
  // Resolver operations ignore per-operation cancellation; cancel the resolver instead.
  auto state = co_await asio::this_coro::cancellation_state;
  auto slot = state.slot();
  if (slot.is_connected()) slot.assign([&resolver](asio::cancellation_type) { resolver.cancel(); });
  auto [rec, results] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
  // The handler refers to the local resolver, so it must be gone before this coroutine returns; a
  // later cancellation would otherwise reach a destroyed object.
  if (slot.is_connected()) slot.clear();
  if (rec) co_return connect_error("dial tcp: lookup " + host + ": " + rec.message());
  co_return results;
}

}  // namespace

// `plan` is used after suspensions, so the caller must keep it alive until the awaitable
// completes.
asio::awaitable<Result<ServerStream>> async_dial(asio::any_io_executor executor, const DialPlan& plan) {
  // With a proxy, only the proxy's name is resolved and connected to here; the server's host and
  // port are handed to the tunnel request unresolved.
  const std::string& tcp_host = plan.proxy ? plan.proxy->host : plan.host;
  const std::string& tcp_port = plan.proxy ? plan.proxy->port : plan.port;
  auto endpoints = co_await async_resolve(tcp_host, tcp_port);
  if (!endpoints) co_return endpoints.error();

  auto tcp_stream = std::make_unique<ServerStream::TcpStream>(executor);
  // Tries the resolved endpoints in turn until one accepts, so one dead address does not fail the
  // dial.
  auto [cec, endpoint] = co_await tcp_stream->async_connect(*endpoints, asio::as_tuple(asio::use_awaitable));
  if (cec) co_return connect_error("dial tcp " + host_port(tcp_host, tcp_port) + ": connect: " + cec.message());
  boost::system::error_code ignored;
  tcp_stream->socket().set_option(tcp::no_delay(true), ignored);
  keep_alive(tcp_stream->socket());

  if (plan.proxy) {
    // The tunnel must stand before the handshake, so that TLS runs with the server itself and not
    // with the proxy.
    auto tunnel = co_await async_proxy_connect(*tcp_stream, *plan.proxy, plan.host, plan.port);
    if (!tunnel) co_return tunnel.error();
  }
  if (!plan.use_tls) co_return ServerStream(std::move(tcp_stream));

  // Needs a non-null tls_context whenever use_tls is set. The socket moves into the TLS stream, so
  // tcp_stream must not be used after this.
  auto tls = std::make_unique<ServerStream::TlsStream>(std::move(*tcp_stream), *plan.tls_context);
  if (auto st = prepare_tls_session(tls->native_handle(), plan.host, plan.tls); !st) co_return st.error();
  auto [hec] = co_await tls->async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (hec) {
    std::string text = "tls handshake with " + host_port(plan.host, plan.port) + " failed";
    // The verification reason is preferred because the handshake's own error message does not say
    // what was wrong with the certificate.
    auto verify = verify_failure_text(tls->native_handle());
    if (!verify.empty()) {
      text += ": certificate verify failed: " + verify;
    } else {
      text += ": " + hec.message();
    }
    // An aborted handshake was cancelled and says nothing about the server's TLS, so it is
    // reported as a failed connect.
    if (hec == asio::error::operation_aborted) co_return Error::from_code(TransportErrc::connect_failed, text);
    co_return Error::from_code(TransportErrc::tls_failed, text);
  }
  co_return ServerStream(std::move(tls));
}

}  // namespace lumavane::kube
