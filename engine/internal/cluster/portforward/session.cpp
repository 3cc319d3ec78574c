/*
 * Relays each TCP connection accepted on a local port to the upstream hop's loopback port and
 * keeps the counters and status that snapshot() reports. start() spawns the accept loop, which
 * gives each connection its own strand and a task that dials upstream, then runs one copy loop per
 * direction. A stop, asked for or caused by a failed accept or dial, goes through async_stop(),
 * which sets the status before it collects the open connections. handle_connection() tests that
 * status and registers its connection under the same lock, so a connection is either closed by the
 * stop or closes itself.
 */
#include "cluster/portforward/session.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace lumavane::cluster::portforward {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

constexpr auto kUpstreamDialLimit = 5s;
// One read's worth per direction; each chunk written takes the session lock once.
constexpr std::size_t kCopyBuffer = 256 * 1024;

}  // namespace

struct Session::Connection {
  Connection(Strand s, tcp::socket accepted) : strand(s), local(std::move(accepted)), upstream(s) {}
  Strand strand;
  tcp::socket local;
  tcp::socket upstream;

  // On `strand` only.
  void close() {
    error_code ignored;
    local.close(ignored);
    upstream.close(ignored);
  }
};

Session::Session(Strand strand, tcp::acceptor listener, PodForward upstream, PortForwardSession info)
    : strand_(std::move(strand)),
      listener_(std::move(listener)),
      upstream_port_(upstream.local_port),
      info_(std::move(info)),
      stop_upstream_(std::move(upstream.stop)),
      connections_opened_(std::move(upstream.connections_opened)) {}

// Needs a shared_ptr to own the session already, since shared_from_this() throws otherwise.
void Session::start() { asio::co_spawn(strand_, accept_loop(shared_from_this(), upstream_port_), asio::detached); }

void Session::set_id(std::string id) {
  std::lock_guard lock(mu_);
  info_.id = std::move(id);
}

PortForwardSession Session::snapshot() const {
  std::lock_guard lock(mu_);
  auto copy = info_;
  // While the hop's counter is held it overrides the stored total; after a stop the total saved
  // there is reported.
  if (connections_opened_) copy.totalConnections = connections_opened_();
  return copy;
}

void Session::setError(const std::string& text) {
  std::lock_guard lock(mu_);
  info_.lastError = text;
}

bool Session::stopped() const {
  std::lock_guard lock(mu_);
  return info_.status == kStopped;
}

void Session::count(bool sent, std::size_t n) {
  std::lock_guard lock(mu_);
  (sent ? info_.bytesSent : info_.bytesReceived) += static_cast<std::int64_t>(n);
}

asio::awaitable<void> Session::close_listener(std::shared_ptr<Session> self) {
  error_code ignored;
  self->listener_.close(ignored);
  co_return;
}

// The coroutine frame keeps only `this`, so the caller must hold the session until this completes.
asio::awaitable<void> Session::async_stop() {
  if (stop_once_.exchange(true)) {
    // Another stop is under way: the listener is closed once this returns too.
    co_await asio::co_spawn(strand_, close_listener(shared_from_this()), asio::use_awaitable);
    co_return;
  }
  {
    std::lock_guard lock(mu_);
    // Set before the listener closes, so the accept loop sees a stop, not a failure, when its
    // pending accept is aborted.
    info_.status = kStopped;
  }
  lifetime_.cancel();
  // The listener belongs to the strand; the port is free once this returns.
  co_await asio::co_spawn(strand_, close_listener(shared_from_this()), asio::use_awaitable);
  std::function<void()> stop_upstream;
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mu_);
    // The last reading is kept before the counter is dropped: if it gives 3, later snapshots still
    // say 3.
    if (connections_opened_) info_.totalConnections = connections_opened_();
    connections_opened_ = nullptr;
    stop_upstream = std::exchange(stop_upstream_, nullptr);
    open.assign(active_.begin(), active_.end());
  }
  // Called from a local copy with `mu_` released, so the callback may take its time or call back
  // into the session.
  if (stop_upstream) stop_upstream();
  // Sockets are touched only on their own strand, so the close is posted there; the captured
  // pointer keeps the connection alive until it runs.
  for (auto& c : open) asio::post(c->strand, [c] { c->close(); });
}

asio::awaitable<void> Session::async_fail(std::string why) {
  // A failure noticed after the stop is a result of it and must not be written to lastError.
  if (stopped()) co_return;
  setError(why);
  co_await async_stop();
}

asio::awaitable<void> Session::accept_loop(std::shared_ptr<Session> self, std::uint16_t upstream_port) {
  for (;;) {
    // Built on the inner executor, so connections run in parallel with each other and with the
    // accept loop instead of queuing behind the session's strand.
    auto strand = asio::make_strand(self->strand_.get_inner_executor());
    auto [ec, socket] = co_await self->listener_.async_accept(strand, asio::as_tuple(asio::use_awaitable));
    if (self->stopped()) co_return;
    if (ec == asio::error::connection_aborted) continue;
    if (ec) {
      // A listener that no longer accepts must not be listed as active.
      co_await self->async_fail("failed to accept a connection: " + ec.message());
      co_return;
    }
    auto c = std::make_shared<Connection>(strand, std::move(socket));
    asio::co_spawn(strand, handle_connection(self, std::move(c), upstream_port), asio::detached);
  }
}

asio::awaitable<void> Session::handle_connection(std::shared_ptr<Session> self, std::shared_ptr<Connection> c,
                                                 std::uint16_t upstream_port) {
  using namespace asio::experimental::awaitable_operators;
  const tcp::endpoint upstream(asio::ip::address_v4::loopback(), upstream_port);
  asio::steady_timer limit(c->strand, kUpstreamDialLimit);
  // With as_tuple neither side throws, so the first to finish wins and the other is cancelled.
  // Index 0 is the connect with its own error code; index 1 means the 5 s ran out and becomes
  // timed_out.
  auto dialed = co_await (c->upstream.async_connect(upstream, asio::as_tuple(asio::use_awaitable)) ||
                          limit.async_wait(asio::as_tuple(asio::use_awaitable)));
  error_code ec = dialed.index() == 0 ? std::get<0>(std::get<0>(dialed)) : asio::error::timed_out;
  if (ec) {
    c->close();
    // The upstream hop is a loopback listener of this session: when it does
    // not answer, every later connection would fail the same way.
    co_await self->async_fail("dial tcp 127.0.0.1:" + std::to_string(upstream_port) + ": " + ec.message());
    co_return;
  }
  {
    std::lock_guard lock(self->mu_);
    // A stop during the dial could not see this connection, as it was not yet in `active_`, so it
    // is closed here.
    if (self->info_.status == kStopped) {
      c->close();
      co_return;
    }
    self->active_.insert(c);
    // totalConnections comes from the upstream hop: only a stream that reached the pod counts.
    ++self->info_.activeConnections;
  }
  error_code ignored;
  c->local.set_option(tcp::no_delay(true), ignored);
  c->upstream.set_option(tcp::no_delay(true), ignored);

  // Waits for both directions: a client that has finished sending can still receive the rest of
  // the reply.
  co_await (copy(self, c, true) && copy(self, c, false));

  {
    std::lock_guard lock(self->mu_);
    self->active_.erase(c);
    --self->info_.activeConnections;
  }
  c->close();
}

asio::awaitable<void> Session::copy(std::shared_ptr<Session> self, std::shared_ptr<Connection> c, bool to_upstream) {
  auto& from = to_upstream ? c->local : c->upstream;
  auto& to = to_upstream ? c->upstream : c->local;
  // One buffer per direction, so an open connection holds 2 x 256 KiB = 512 KiB.
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    auto [ec, n] = co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (n > 0) {
      auto [wec, written] =
          co_await asio::async_write(to, asio::buffer(buffer.data(), n), asio::as_tuple(asio::use_awaitable));
      // Bytes written before a failed write still count.
      if (written > 0) self->count(to_upstream, written);
      if (wec) break;
    }
    // The end of input and any failure end this direction alike.
    if (ec) break;
  }
  error_code ignored;
  // Passes the end of input on as a half-close, leaving the other direction open.
  to.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace lumavane::cluster::portforward
