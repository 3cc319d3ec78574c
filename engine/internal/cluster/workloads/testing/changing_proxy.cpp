/*
 * Runs a blocking proxy on a loopback port, with one thread accepting and one thread per client
 * connection. Each forwarded request gets its own TLS connection upstream, while the client's
 * connection stays open for further requests. The threads share the write counters, the stop flag
 * and the one-time hook.
 */
#include "changing_proxy.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace lumavane::workloads_it {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Port 0 lets the system pick a free port, which is read back afterwards. The thread starts last
// because it uses the acceptor and the TLS settings.
ChangingProxy::ChangingProxy(UpstreamConfig upstream, std::function<void()> before_first_write)
    : upstream_(std::move(upstream)),
      before_first_write_(std::move(before_first_write)),
      tls_(asio::ssl::context::tls_client),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  tls_.load_verify_file(upstream_.ca_file);
  tls_.use_certificate_chain_file(upstream_.cert_file);
  tls_.use_private_key_file(upstream_.key_file, asio::ssl::context::pem);
  tls_.set_verify_mode(asio::ssl::verify_peer);
  port_ = acceptor_.local_endpoint().port();
  acceptor_thread_ = std::thread([this] { accept_loop(); });
}

ChangingProxy::~ChangingProxy() {
  // Must be set before the wake-up connection, or the loop would take that as a client and block
  // again.
  stopping_ = true;
  boost::system::error_code ec;
  // Wakes the blocking accept.
  tcp::socket poke(io_);
  poke.connect(acceptor_.local_endpoint(), ec);
  // Once the acceptor thread has ended, no connection thread can be added. Joining those waits
  // until each client has closed its connection or a request has ended it.
  acceptor_thread_.join();
  std::lock_guard lock(threads_mu_);
  for (auto& t : connections_) t.join();
}

void ChangingProxy::accept_loop() {
  while (!stopping_) {
    tcp::socket client(io_);
    boost::system::error_code ec;
    acceptor_.accept(client, ec);
    if (ec || stopping_) return;
    std::lock_guard lock(threads_mu_);
    connections_.emplace_back([this, c = std::move(client)]() mutable { serve(std::move(c)); });
  }
}

void ChangingProxy::serve(tcp::socket client) {
  // Outlives a single request because a read may already hold bytes of the next one.
  beast::flat_buffer client_buffer;
  for (;;) {
    http::request<http::string_body> req;
    boost::system::error_code ec;
    http::read(client, client_buffer, req, ec);
    if (ec) return;
    // A watch never ends, and this proxy reads whole answers: the engine's
    // live watches are turned away (they retry) so the proxy can stop.
    if (req.target().find("watch=") != beast::string_view::npos) return;
    if (req.method() == http::verb::put || req.method() == http::verb::patch) {
      ++(req.method() == http::verb::put ? puts_ : patches_);
      // A second writer arriving meanwhile waits here until the hook has finished, so no write
      // overtakes the change.
      std::call_once(hook_once_, before_first_write_);
    }

    asio::ssl::stream<tcp::socket> upstream(io_, tls_);
    tcp::resolver resolver(io_);
    asio::connect(upstream.next_layer(), resolver.resolve(upstream_.host, upstream_.port), ec);
    if (!ec) upstream.handshake(asio::ssl::stream_base::client, ec);
    if (ec) return;
    req.set(http::field::host, upstream_.host + ":" + upstream_.port);
    req.keep_alive(false);
    req.prepare_payload();
    http::write(upstream, req, ec);
    http::response<http::string_body> res;
    beast::flat_buffer upstream_buffer;
    if (!ec) http::read(upstream, upstream_buffer, res, ec);
    if (ec) return;
    // Undoes the close agreed with the upstream side, since the client's connection is reused.
    res.keep_alive(true);
    res.prepare_payload();
    http::write(client, res, ec);
    if (ec) return;
  }
}

}  // namespace lumavane::workloads_it
