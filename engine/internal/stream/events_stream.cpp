#include "stream/events_stream.hpp"

#include <array>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/sse_framing.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Body bytes of the stream: chunks for HTTP/1.1, raw until the connection
// closes for HTTP/1.0.
class EventWriter {
 public:
  EventWriter(Connection& connection, bool chunked) : connection_(connection), chunked_(chunked) {}

  // False once the connection is broken; the stream then ends.
  asio::awaitable<bool> async_write(const std::vector<asio::const_buffer>& buffers) {
    boost::system::error_code ec;
    if (chunked_) {
      std::tie(ec, std::ignore) = co_await asio::async_write(connection_.stream, http::make_chunk(buffers),
                                                             asio::as_tuple(asio::use_awaitable));
    } else {
      std::tie(ec, std::ignore) =
          co_await asio::async_write(connection_.stream, buffers, asio::as_tuple(asio::use_awaitable));
    }
    co_return !ec;
  }

  asio::awaitable<bool> async_write(std::string_view text) {
    std::vector<asio::const_buffer> buffers;
    buffers.emplace_back(text.data(), text.size());
    co_return co_await async_write(buffers);
  }

 private:
  Connection& connection_;
  bool chunked_;
};

asio::awaitable<bool> cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Writes what the queue holds as soon as it arrives, and a heartbeat every
// interval, until the connection breaks or the caller cancels.
asio::awaitable<void> pump(EventWriter& writer, SubscriberQueue& queue, Clock::duration heartbeat) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto next_heartbeat = Clock::now() + heartbeat;
  for (;;) {
    if (co_await cancelled()) co_return;
    if (auto batch = queue.take(); !batch.empty()) {
      std::vector<asio::const_buffer> buffers;
      buffers.reserve(batch.size());
      for (const auto& m : batch) buffers.push_back(asio::buffer(*m));
      if (!co_await writer.async_write(buffers)) co_return;
      continue;
    }
    if (auto now = Clock::now(); now >= next_heartbeat) {
      next_heartbeat = std::max(next_heartbeat + heartbeat, now);
      if (!co_await writer.async_write(heartbeat_comment)) co_return;
      continue;
    }
    co_await queue.async_wait_until(next_heartbeat);
  }
}

// Completes when the client closes the connection or it breaks. Anything the
// client sends meanwhile is read and dropped.
asio::awaitable<void> watch_peer(Connection& connection) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::array<char, 512> scratch{};
  for (;;) {
    auto [ec, n] = co_await connection.stream.async_read_some(asio::buffer(scratch), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

// Removes the stream from the broadcast however it ends.
class Subscription {
 public:
  Subscription(Subscribers& subscribers, std::shared_ptr<SubscriberQueue> queue)
      : subscribers_(subscribers), queue_(std::move(queue)) {
    subscribers_.add(queue_);
  }
  ~Subscription() { subscribers_.remove(queue_); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  Subscribers& subscribers_;
  std::shared_ptr<SubscriberQueue> queue_;
};

}  // namespace

asio::awaitable<AfterAnswer> handleEventsStream(ServerCore& core, Connection& connection,
                                                const http::request_header<>& req) {
  http::response_header<> head;
  setCORSHeaders(head, req);
  if (auto preflight = answer_preflight(req, head)) {
    co_return co_await async_write_answer(connection, std::move(*preflight));
  }
  if (!authorize(req, core.token)) {
    co_return co_await async_write_answer(connection,
                                          plain_error(req, http::status::unauthorized, "unauthorized", std::move(head)));
  }

  http::response<http::empty_body> res{std::move(head)};
  res.result(http::status::ok);
  res.version(req.version());
  res.set(http::field::content_type, "text/event-stream; charset=utf-8");
  res.set(http::field::cache_control, "no-cache, no-transform");
  res.set(http::field::connection, "keep-alive");
  res.set("X-Accel-Buffering", "no");
  const bool chunked = req.version() >= 11;
  if (chunked) res.chunked(true);

  // Registered before "connected" is written, so a broadcast in between
  // follows right after it.
  auto queue = std::make_shared<SubscriberQueue>(connection.stream.get_executor(), core.config.queue_capacity);
  Subscription subscription(core.subscribers, queue);

  http::response_serializer<http::empty_body> serializer{res};
  auto [ec, n] = co_await http::async_write_header(connection.stream, serializer, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return AfterAnswer::close;
  EventWriter writer(connection, chunked);
  if (!co_await writer.async_write(connected_event)) co_return AfterAnswer::close;

  using namespace asio::experimental::awaitable_operators;
  co_await (pump(writer, *queue, core.config.heartbeat_interval) || watch_peer(connection));
  co_return AfterAnswer::close;
}

}  // namespace lumavane::stream
