#include "kube/streams/channel_stream.hpp"

#include <array>
#include <set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket.hpp>

#include "kube/rest/api_status.hpp"
#include "kube/streams/streams_errc.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

namespace {

// A writer holds the gate's one slot while its message goes out.
using Gate = asio::experimental::channel<void(error_code)>;

class GateGuard {
 public:
  explicit GateGuard(Gate& gate) : gate_(gate) {}
  ~GateGuard() {
    gate_.try_receive([](error_code) {});
  }
  GateGuard(const GateGuard&) = delete;
  GateGuard& operator=(const GateGuard&) = delete;

 private:
  Gate& gate_;
};

// The server ended the stream: a close message, or the connection's end
// without one (a proxy in between may simply drop it after the last message).
bool is_stream_end(const error_code& ec) {
  return ec == websocket::error::closed || ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
         ec == beast::http::error::end_of_stream;
}

std::string describe(const Transport& transport, std::string_view target) {
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  return "GET " + transport.base_url() + std::string(target);
}

}  // namespace

struct ChannelStream::Impl {
  Impl(ServerStream stream, CallContext c, std::string d)
      : ws(std::move(stream)), ctx(std::move(c)), gate(ws.get_executor(), 1), description(std::move(d)) {}

  websocket::stream<ServerStream> ws;
  CallContext ctx;
  CancelRegistration cancel_hook;
  Gate gate;
  beast::flat_buffer read_buffer;
  std::string description;
  ChannelProtocol protocol = ChannelProtocol::v4;
  std::chrono::milliseconds handshake_timeout{0};
  bool aborted = false;

  void close_now() { ws.next_layer().close(); }

  // The caller's deadline closes the socket through the TCP layer's timer;
  // a cancellation closes it from the stream's executor.
  static void bind_to_context(const std::shared_ptr<Impl>& self) {
    auto& tcp = self->ws.next_layer().tcp();
    if (auto deadline = self->ctx.deadline()) {
      tcp.expires_at(*deadline);
    } else {
      tcp.expires_never();
    }
    std::weak_ptr<Impl> weak = self;
    auto ex = self->ws.get_executor();
    self->cancel_hook = self->ctx.on_cancel([weak, ex] {
      asio::post(ex, [weak] {
        if (auto s = weak.lock()) s->close_now();
      });
    });
  }

  Error failure(const error_code& ec, std::string_view what) const {
    if (auto e = ctx.err()) return Error::wrap(*e, description);
    if (aborted) return Error::wrap(cancelled_error(), description);
    return Error::from_code(TransportErrc::connection_lost,
                            description + ": " + std::string(what) + ": " + ec.message());
  }
};

ChannelStream::ChannelStream(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChannelStream::~ChannelStream() {
  if (impl_) impl_->close_now();
}

ChannelProtocol ChannelStream::protocol() const { return impl_->protocol; }
const std::string& ChannelStream::description() const { return impl_->description; }

asio::awaitable<Result<std::unique_ptr<ChannelStream>>> ChannelStream::async_connect(
    CallContext ctx, Transport& transport, std::string target, std::vector<ChannelProtocol> offered,
    ChannelStreamOptions options) {
  const std::string description = describe(transport, target);
  const std::string offer = protocol_offer(offered);

  for (int attempt = 0;; ++attempt) {
    auto upgrade = co_await transport.async_connect_upgrade(ctx.child(options.handshake_timeout), target);
    if (!upgrade) co_return std::move(upgrade).error();

    auto impl = std::make_shared<Impl>(std::move(*upgrade->stream), ctx, description);
    Impl::bind_to_context(impl);
    auto& ws = impl->ws;
    impl->handshake_timeout = options.handshake_timeout;

    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = options.handshake_timeout;
    if (options.idle_timeout.count() > 0) {
      limits.idle_timeout = options.idle_timeout;
      limits.keep_alive_pings = true;
    } else {
      limits.idle_timeout = websocket::stream_base::none();
      limits.keep_alive_pings = false;
    }
    ws.set_option(limits);
    ws.read_message_max(options.max_message_bytes);
    ws.binary(true);
    // One frame per message, masked in large steps: fewer, larger TLS records.
    ws.auto_fragment(false);
    ws.write_buffer_bytes(64 * 1024);

    // The transport prepared the request's headers (credentials,
    // impersonation, user agent); Beast builds the upgrade itself, so they
    // are carried over, each name replacing Beast's own.
    http::fields headers = upgrade->request.base();
    ws.set_option(websocket::stream_base::decorator([headers, offer](websocket::request_type& req) {
      std::set<std::string, std::less<>> names;
      for (const auto& f : headers) {
        if (f.name() == http::field::host) continue;
        if (names.emplace(f.name_string()).second) req.erase(f.name_string());
        req.insert(f.name_string(), f.value());
      }
      req.set(http::field::sec_websocket_protocol, offer);
    }));

    std::string host(upgrade->request[http::field::host]);
    std::string full_target(upgrade->request.target());
    websocket::response_type res;
    auto [ec] = co_await ws.async_handshake(res, host, full_target, asio::as_tuple(asio::use_awaitable));
    if (ec == websocket::error::upgrade_declined) {
      impl->close_now();
      if (res.result_int() == 401 && attempt == 0 && transport.invalidate_credential(*upgrade)) continue;
      co_return api_error(res.result_int(), res.body());
    }
    if (ec) {
      impl->close_now();
      co_return impl->failure(ec, "WebSocket handshake");
    }

    std::string_view chosen = res[http::field::sec_websocket_protocol];
    auto protocol = parse_channel_protocol(chosen);
    bool was_offered = protocol && std::find(offered.begin(), offered.end(), *protocol) != offered.end();
    if (!was_offered) {
      impl->close_now();
      co_return Error::from_code(StreamErrc::protocol_not_negotiated,
                                 description + ": the server chose " +
                                     (chosen.empty() ? std::string("no protocol") : "\"" + std::string(chosen) + "\"") +
                                     " of \"" + offer + "\"");
    }
    impl->protocol = *protocol;
    co_return std::unique_ptr<ChannelStream>(new ChannelStream(std::move(impl)));
  }
}

asio::awaitable<Status> ChannelStream::async_write(std::uint8_t channel, std::string_view payload) {
  auto s = impl_;
  auto [gate_ec] = co_await s->gate.async_send(error_code{}, asio::as_tuple(asio::use_awaitable));
  if (gate_ec) co_return s->failure(gate_ec, "write");
  GateGuard guard(s->gate);
  std::array<asio::const_buffer, 2> message{asio::buffer(&channel, 1), asio::buffer(payload.data(), payload.size())};
  auto [ec, n] = co_await s->ws.async_write(message, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return s->failure(ec, "write");
  co_return Status{};
}

asio::awaitable<Result<std::optional<std::string_view>>> ChannelStream::async_read() {
  auto s = impl_;
  s->read_buffer.clear();
  auto [ec, n] = co_await s->ws.async_read(s->read_buffer, asio::as_tuple(asio::use_awaitable));
  if (ec) {
    // After the server's close message Beast answers it and shuts the socket
    // down; a server that has already dropped the connection makes the answer
    // or the shutdown fail (the shutdown with "not connected" once the reset
    // is in), which still ends the stream in order.
    bool after_close =
        s->ws.reason().code != websocket::close_code::none &&
        (ec == asio::error::broken_pipe || ec == asio::error::connection_reset || ec == asio::error::not_connected);
    if (!s->ctx.done() && !s->aborted && (is_stream_end(ec) || after_close)) {
      co_return std::optional<std::string_view>();
    }
    co_return s->failure(ec, "read");
  }
  auto data = s->read_buffer.cdata();
  co_return std::optional<std::string_view>(std::string_view(static_cast<const char*>(data.data()), data.size()));
}

asio::awaitable<void> ChannelStream::async_close() {
  using namespace asio::experimental::awaitable_operators;
  auto s = impl_;
  if (s->ws.is_open() && !s->ctx.done()) {
    auto [gate_ec] = co_await s->gate.async_send(error_code{}, asio::as_tuple(asio::use_awaitable));
    if (!gate_ec) {
      GateGuard guard(s->gate);
      // The TLS shutdown under the close waits for the peer; a peer that has
      // gone must not hold us.
      asio::steady_timer limit(s->ws.get_executor());
      limit.expires_after(s->handshake_timeout);
      co_await (s->ws.async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable)) ||
                limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    }
  }
  s->close_now();
}

void ChannelStream::abort() {
  impl_->aborted = true;
  impl_->close_now();
}

}  // namespace lumavane::kube
