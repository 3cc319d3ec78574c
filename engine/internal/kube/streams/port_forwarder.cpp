/*
 * Listens on a local address and relays each accepted connection over its own stream to the pod.
 * start opens the listener and spawns the accept loop, which spawns one detached relay per
 * connection; a relay runs both directions side by side until one finishes or its context ends.
 * These coroutines share a State through shared pointers, so it outlives the PortForwarder while
 * any of them still runs. stop sets the flag, cancels the shared context and closes the listener.
 */
#include "kube/streams/port_forwarder.hpp"

#include <atomic>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "calls/bounded.hpp"
#include "kube/streams/port_forward_stream.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Larger pieces mean fewer WebSocket messages, each of which costs the
// server a good deal more than its bytes do.
constexpr std::size_t kRelayBuffer = 512 * 1024;

// Shared by the two directions of one connection.
struct Relay {
  // The timer is started only once the local side has ended its input. From then on the
  // pod-to-local direction pushes it back and the local-to-pod direction waits on it.
  explicit Relay(const asio::any_io_executor& ex) : quiet(ex) {}
  asio::steady_timer quiet;
  bool local_ended = false;
};

asio::awaitable<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Pod to local, until the pod ends the stream or the local side is gone.
asio::awaitable<Status> async_pod_to_local(PortForwardStream& stream, tcp::socket& local, Relay& relay,
                                           std::chrono::milliseconds quiet) {
  for (;;) {
    auto piece = co_await stream.async_read();
    if (!piece) co_return std::move(piece).error();
    if (!*piece) co_return Status{};
    // Each piece from the pod restarts the quiet period. Changing the expiry also cancels the
    // pending wait, which wakes the other direction to look at the new time.
    if (relay.local_ended) relay.quiet.expires_after(quiet);
    // The write finishes before the next read, because the piece is valid only until then. This
    // also lets a slow local reader hold back the pod.
    auto [ec, n] = co_await asio::async_write(local, asio::buffer((*piece)->data(), (*piece)->size()),
                                              asio::as_tuple(asio::use_awaitable));
    // A local side that has gone away is a normal end of the relay, so it is not returned as an
    // error.
    if (ec) co_return Status{};
  }
}

// Local to pod; after the local end of input, waits until the pod has been
// quiet long enough.
asio::awaitable<Status> async_local_to_pod(PortForwardStream& stream, tcp::socket& local, Relay& relay,
                                           std::chrono::milliseconds quiet) {
  std::vector<char> buffer(kRelayBuffer);
  error_code ec;
  for (;;) {
    std::size_t n = 0;
    std::tie(ec, n) = co_await local.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    // Waiting for this write keeps the buffer free to be reused by the next local read.
    auto st = co_await stream.async_write(std::string_view(buffer.data(), n));
    if (!st) co_return st;
  }
  // A reset or any other failure of the local side ends the connection.
  if (ec != asio::error::eof) co_return Status{};
  relay.local_ended = true;
  // With a quiet period of 10 s, a local end at 0 s sets the expiry to 10 s. A piece at 7 s moves
  // it to 17 s and aborts the wait; the loop sees that 17 s is still ahead and waits again.
  relay.quiet.expires_after(quiet);
  for (;;) {
    co_await relay.quiet.async_wait(asio::as_tuple(asio::use_awaitable));
    // A moved expiry and a cancelled coroutine both abort the wait with the same error code, so
    // the cancellation state has to tell them apart.
    if (co_await cancelled()) co_return Status{};
    if (relay.quiet.expiry() <= asio::steady_timer::clock_type::now()) co_return Status{};
  }
}

}  // namespace

// Everything the accept loop, the relays and the handler posted by stop need after the
// PortForwarder itself is gone.
struct PortForwarder::State {
  State(asio::any_io_executor ex, std::shared_ptr<StreamClient> c, std::string n, std::string p, std::uint16_t port,
        PortForwarderOptions o)
      : executor(ex),
        client(std::move(c)),
        ns(std::move(n)),
        pod(std::move(p)),
        remote_port(port),
        options(std::move(o)),
        acceptor(ex),
        ctx(CallContext::background()) {}

  asio::any_io_executor executor;
  std::shared_ptr<StreamClient> client;
  std::string ns;
  std::string pod;
  std::uint16_t remote_port;
  PortForwarderOptions options;
  tcp::acceptor acceptor;
  CallContext ctx;  // cancelled by stop()
  std::atomic<bool> stopped{false};
  std::atomic<std::int64_t> opened{0};

  // Once stopped is set, errors are dropped, since cancelled streams and the closed listener fail
  // as a matter of course.
  void report(const Error& e) const {
    if (!stopped && options.on_connection_error) options.on_connection_error(e);
  }
};

namespace {

asio::awaitable<void> async_relay(std::shared_ptr<PortForwarder::State> s, tcp::socket local) {
  using namespace asio::experimental::awaitable_operators;
  // A child context lets stop end this relay through the parent.
  auto ctx = s->ctx.child();
  auto stream =
      co_await PortForwardStream::async_open(ctx, *s->client, s->ns, s->pod, s->remote_port, s->options.stream);
  if (!stream) {
    s->report(stream.error());
    co_return;
  }
  ++s->opened;
  Relay relay(s->executor);
  auto quiet = s->options.quiet_after_local_end;
  // The first branch to finish cancels the others, and a Status holding an error counts as
  // finishing too. The group resumes only when all three have ended, so nothing else uses the
  // socket, stream or relay below. Index 2 means the context ended, which is not reported.
  auto outcome = co_await (async_pod_to_local(*stream, local, relay, quiet) ||
                           async_local_to_pod(*stream, local, relay, quiet) || async_wait_done(ctx));
  if (outcome.index() == 0 && !std::get<0>(outcome)) s->report(std::get<0>(outcome).error());
  if (outcome.index() == 1 && !std::get<1>(outcome)) s->report(std::get<1>(outcome).error());

  // Everything from the pod has been written: the local side now sees the end.
  error_code ignored;
  local.shutdown(tcp::socket::shutdown_send, ignored);
  local.close(ignored);
  // After cancellation there is no waiting for a closing handshake.
  if (ctx.done()) {
    stream->abort();
  } else {
    co_await stream->async_close();
  }
}

asio::awaitable<void> async_accept_loop(std::shared_ptr<PortForwarder::State> s) {
  for (;;) {
    auto [ec, socket] = co_await s->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    // Checked before the error code, because closing the listener in stop makes this accept fail.
    if (s->stopped) co_return;
    // Here one peer left before it was accepted; the listener itself still works.
    if (ec == asio::error::connection_aborted) continue;
    if (ec) {
      s->report(Error::from_code(ec, "accepting a connection to forward: " + ec.message()));
      co_return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // The relay holds its own reference to the State, and running it detached lets the loop accept
    // the next connection at once.
    asio::co_spawn(s->executor, async_relay(s, std::move(socket)), asio::detached);
  }
}

}  // namespace

Result<std::unique_ptr<PortForwarder>> PortForwarder::start(std::shared_ptr<StreamClient> client, std::string ns,
                                                            std::string pod, std::uint16_t remote_port,
                                                            PortForwarderOptions options) {
  // The executor, address and port are taken out first, because client and options are moved into
  // the State below.
  auto ex = client->get_executor();
  std::string address = options.address;
  std::uint16_t requested = options.local_port;
  auto s =
      std::make_shared<State>(ex, std::move(client), std::move(ns), std::move(pod), remote_port, std::move(options));
  // An IPv6 address gets brackets in messages: "::1" with port 8080 reads "[::1]:8080".
  auto where = [&] {
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(requested);
  };
  error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) return Error::from_code(ec, "invalid listen address \"" + address + "\"");
  tcp::endpoint endpoint(ip, requested);
  s->acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before it succeeded, so ec still holds the first failure at the
  // check.
  if (!ec) s->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s->acceptor.bind(endpoint, ec);
  if (!ec) s->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error::from_code(ec, "failed to listen on " + where() + ": " + ec.message());
  // With port 0 requested, only the bound socket knows which port the system chose.
  auto port = s->acceptor.local_endpoint(ec).port();
  if (ec) return Error::from_code(ec, "failed to listen on " + where() + ": " + ec.message());
  asio::co_spawn(ex, async_accept_loop(s), asio::detached);
  return std::unique_ptr<PortForwarder>(new PortForwarder(std::move(s), port));
}

// Does not wait for the relays; they wind down on the executor.
PortForwarder::~PortForwarder() { stop(); }

asio::awaitable<Status> PortForwarder::async_check(CallContext ctx) {
  // The copy keeps the State alive while this coroutine is suspended, even if the forwarder is
  // destroyed meanwhile.
  auto s = state_;
  auto stream = co_await PortForwardStream::async_open(std::move(ctx), *s->client, s->ns, s->pod, s->remote_port,
                                                       s->options.stream);
  if (!stream) co_return std::move(stream).error();
  // Nothing was sent on it: dropping it ends the pod side's connection as a
  // closing handshake would, without waiting for one.
  stream->abort();
  co_return Status{};
}

std::int64_t PortForwarder::connections_opened() const { return state_->opened; }

void PortForwarder::stop() {
  // The exchange lets exactly one caller go on, and sets the flag before the cancellation below
  // causes failures that report must drop.
  if (state_->stopped.exchange(true)) return;
  state_->ctx.cancel();
  // Asio sockets must not be used from several threads at once, so the close is posted to the
  // executor instead of running on the caller's thread.
  asio::post(state_->executor, [s = state_] {
    error_code ignored;
    s->acceptor.close(ignored);
  });
}

}  // namespace lumavane::kube
