#include "kube/transport/testing/test_server.hpp"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace lumavane::kube::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::as_tuple;
using asio::use_awaitable;

// The lookup is exact and names are stored in lower case, so `name` must be lower case too. A
// header that is absent and one with an empty value both give "".
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Values of a repeated header come back in the order they arrived, because a multimap keeps equal
// keys in insertion order.
std::vector<std::string> RecordedRequest::all(const std::string& name) const {
  std::vector<std::string> out;
  auto [b, e] = headers.equal_range(name);
  for (auto it = b; it != e; ++it) out.push_back(it->second);
  return out;
}

namespace {

std::string lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(as_tuple(use_awaitable));
}

// Gives "" when the client sent no certificate or its subject has no common name, since buf starts
// zeroed. A name over 255 bytes is cut to fit buf with its terminator.
std::string peer_cn(SSL* ssl) {
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert) return {};
  char buf[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof(buf));
  X509_free(cert);
  return buf;
}

// An io_context on a thread of its own, with the listener it serves.
// Stopping joins the thread, closes the listener and then destroys the
// io_context, and with it every suspended connection, while the state those
// connections use still exists.
struct Runner {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::unique_ptr<tcp::acceptor> acceptor = std::make_unique<tcp::acceptor>(*io);
  std::thread thread;
  // run() returns as soon as the io_context has no work, so the accept loop must be spawned before
  // this call.
  void start() {
    thread = std::thread([this] { io->run(); });
  }
  void stop() {
    io->stop();
    if (thread.joinable()) thread.join();
    acceptor.reset();
    io.reset();
  }
};

}  // namespace

struct TestServer::Impl {
  Options options;
  Handler handler;
  TestServer* owner;
  std::unique_ptr<asio::ssl::context> tls;
  Runner runner;
  // Stops in the destructor body, before any member is destroyed, because suspended coroutines
  // still refer to this Impl.
  ~Impl() { runner.stop(); }
  mutable std::mutex mu;
  std::vector<RecordedRequest> requests;

  // Answers requests on one connection until a read or write fails, or the answer or the client
  // ends it. Returning is what closes the connection, since the caller's frame owns the stream.
  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, int id, std::string cn) {
    // Kept across requests: a read may take in bytes of the next request, and the next async_read
    // starts with them.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      auto [ec, n] = co_await http::async_read(stream, buffer, req, as_tuple(use_awaitable));
      if (ec) co_return;
      RecordedRequest rec;
      rec.connection = id;
      rec.method = std::string(req.method_string());
      rec.target = std::string(req.target());
      for (const auto& f : req) rec.headers.emplace(lower(std::string(f.name_string())), std::string(f.value()));
      rec.body = req.body();
      rec.client_cn = cn;
      {
        // Released before the handler runs, so a handler can call requests() without deadlock.
        std::lock_guard lock(mu);
        requests.push_back(rec);
      }
      // Runs on the server thread; a handler that blocks holds up every connection.
      TestResponse r = handler(rec);
      if (r.delay.count() > 0) co_await sleep_for(r.delay);
      if (r.no_answer) co_return;
      // A request that is not an upgrade falls through to the ordinary answer even with
      // websocket_echo set.
      if (r.websocket_echo && beast::websocket::is_upgrade(req)) {
        beast::websocket::stream<Stream&> ws(stream);
        auto [aec] = co_await ws.async_accept(req, as_tuple(use_awaitable));
        if (aec) co_return;
        for (;;) {
          beast::flat_buffer message;
          auto [rec, n] = co_await ws.async_read(message, as_tuple(use_awaitable));
          if (rec) co_return;
          ws.text(ws.got_text());
          auto [wec, w] = co_await ws.async_write(message.data(), as_tuple(use_awaitable));
          if (wec) co_return;
        }
      }
      if (r.chunks.empty()) {
        http::response<http::string_body> res{static_cast<http::status>(r.status), 11};
        for (auto& [k, v] : r.headers) res.insert(k, v);
        res.body() = r.body;
        res.prepare_payload();
        res.keep_alive(req.keep_alive());
        auto [wec, w] = co_await http::async_write(stream, res, as_tuple(use_awaitable));
        if (wec) co_return;
      } else {
        http::response<http::empty_body> res{static_cast<http::status>(r.status), 11};
        for (auto& [k, v] : r.headers) res.insert(k, v);
        res.chunked(true);
        // The serializer sends the header alone; the chunks are then framed by hand, one write
        // each, so a test controls their timing.
        http::response_serializer<http::empty_body> sr{res};
        auto [hec, h] = co_await http::async_write_header(stream, sr, as_tuple(use_awaitable));
        if (hec) co_return;
        for (std::size_t i = 0; i < r.chunks.size(); ++i) {
          // With three chunks and a 10 ms chunk_delay, the waits come before the second and third.
          if (i > 0 && r.chunk_delay.count() > 0) co_await sleep_for(r.chunk_delay);
          if (i + 1 == r.chunks.size() && r.before_last_chunk.valid()) {
            // Polls every 5 ms, 1000 times at most, which gives the 5 s limit; waiting on the
            // future itself would block the thread that serves all connections. After the limit
            // the chunk goes out anyway.
            for (int waited = 0; waited < 1000; ++waited) {
              if (r.before_last_chunk.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
              co_await sleep_for(std::chrono::milliseconds(5));
            }
          }
          auto [cec, c] =
              co_await asio::async_write(stream, http::make_chunk(asio::buffer(r.chunks[i])), as_tuple(use_awaitable));
          if (cec) co_return;
        }
        auto [lec, l] = co_await asio::async_write(stream, http::make_chunk_last(), as_tuple(use_awaitable));
        if (lec) co_return;
      }
      if (r.close_after || !req.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> connection(tcp::socket socket, int id) {
    if (!tls) {
      co_await serve(socket, id, "");
      co_return;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_tuple(use_awaitable));
    // A failed handshake records no request, though accept_loop has already counted the
    // connection.
    if (ec) co_return;
    co_await serve(stream, id, peer_cn(stream.native_handle()));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await runner.acceptor->async_accept(as_tuple(use_awaitable));
      if (ec) co_return;
      int id = ++owner->connections_;
      asio::co_spawn(*runner.io, connection(std::move(socket), id), asio::detached);
    }
  }
};

TestServer::TestServer(Options options, Handler handler) : impl_(new Impl) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
  impl_->owner = this;
  if (impl_->options.tls) {
    impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(impl_->options.cert_pem));
    impl_->tls->use_private_key(asio::buffer(impl_->options.key_pem), asio::ssl::context::pem);
    if (!impl_->options.client_ca_pem.empty()) {
      impl_->tls->add_certificate_authority(asio::buffer(impl_->options.client_ca_pem));
      // Ask for a certificate but let unauthenticated clients through, as the API server does.
      impl_->tls->set_verify_mode(asio::ssl::verify_peer);
    }
  }
  // Port 0 lets the system pick a free port; local_endpoint() reports it after bind.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->runner.acceptor->open(ep.protocol());
  impl_->runner.acceptor->set_option(tcp::acceptor::reuse_address(true));
  impl_->runner.acceptor->bind(ep);
  impl_->runner.acceptor->listen();
  port_ = std::to_string(impl_->runner.acceptor->local_endpoint().port());
  asio::co_spawn(*impl_->runner.io, impl_->accept_loop(), asio::detached);
  impl_->runner.start();
}

TestServer::~TestServer() = default;

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

struct TestProxy::Impl {
  unsigned status;
  Runner runner;
  ~Impl() { runner.stop(); }
  mutable std::mutex mu;
  std::vector<std::pair<std::string, std::string>> connects;

  // Copies one direction until end of stream or an error, then shuts down only the sending side of
  // `to`, so that peer sees the end while the other direction can go on.
  static asio::awaitable<void> pipe(tcp::socket& from, tcp::socket& to) {
    char buf[16384];
    for (;;) {
      auto [ec, n] = co_await from.async_read_some(asio::buffer(buf), as_tuple(use_awaitable));
      if (ec) break;
      auto [wec, w] = co_await asio::async_write(to, asio::buffer(buf, n), as_tuple(use_awaitable));
      if (wec) break;
    }
    beast::error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
  }

  asio::awaitable<void> connection(tcp::socket client) {
    beast::flat_buffer buffer;
    http::request<http::empty_body> req;
    auto [ec, n] = co_await http::async_read(client, buffer, req, as_tuple(use_awaitable));
    if (ec) co_return;
    std::string target(req.target());
    {
      std::lock_guard lock(mu);
      // Recorded before the answer is chosen, so refused requests count too; without the header
      // the second value is "".
      connects.emplace_back(target, std::string(req[http::field::proxy_authorization]));
    }
    if (status != 200 || req.method() != http::verb::connect) {
      http::response<http::string_body> res{static_cast<http::status>(status), 11};
      res.body() = "no";
      res.prepare_payload();
      co_await http::async_write(client, res, as_tuple(use_awaitable));
      co_return;
    }
    // Splits at the last colon: "kube.test:6443" becomes host "kube.test" and service "6443".
    auto colon = target.rfind(':');
    tcp::resolver resolver(client.get_executor());
    auto [rec, results] =
        co_await resolver.async_resolve(target.substr(0, colon), target.substr(colon + 1), as_tuple(use_awaitable));
    if (rec) co_return;
    tcp::socket upstream(client.get_executor());
    auto [cec, endpoint] = co_await asio::async_connect(upstream, results, as_tuple(use_awaitable));
    if (cec) co_return;
    // Written as raw bytes because a successful CONNECT answer has no body, and the tunnel starts
    // right after the blank line.
    static const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    co_await asio::async_write(client, asio::buffer(ok), as_tuple(use_awaitable));
    using namespace asio::experimental::awaitable_operators;
    // Waits for both directions to finish; the sockets live in this frame and both pipes hold
    // references to them.
    co_await (pipe(client, upstream) && pipe(upstream, client));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await runner.acceptor->async_accept(as_tuple(use_awaitable));
      if (ec) co_return;
      asio::co_spawn(*runner.io, connection(std::move(socket)), asio::detached);
    }
  }
};

TestProxy::TestProxy(unsigned status) : impl_(new Impl) {
  impl_->status = status;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->runner.acceptor->open(ep.protocol());
  impl_->runner.acceptor->bind(ep);
  impl_->runner.acceptor->listen();
  port_ = std::to_string(impl_->runner.acceptor->local_endpoint().port());
  asio::co_spawn(*impl_->runner.io, impl_->accept_loop(), asio::detached);
  impl_->runner.start();
}

TestProxy::~TestProxy() = default;

std::vector<std::pair<std::string, std::string>> TestProxy::connects() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connects;
}

// Lets the system pick a port by binding to port 0, then closes the listener before handing out
// the number.
std::string closed_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto port = std::to_string(a.local_endpoint().port());
  a.close();
  return port;
}

}  // namespace lumavane::kube::testing
