#include "stream/events_stream.hpp"

#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "stream/allowed_origins.hpp"
#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/event_writer.hpp"
#include "stream/sse_framing.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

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
    co_return co_await async_write_answer(
        connection, plain_error(req, http::status::unauthorized, "unauthorized", std::move(head)));
  }
  if (!originAllowed(req[http::field::origin])) {
    co_return co_await async_write_answer(
        connection, plain_error(req, http::status::forbidden, "request origin not allowed", std::move(head)));
  }

  // Registered before "connected" is written, so a broadcast in between
  // follows right after it.
  auto queue = std::make_shared<SubscriberQueue>(connection.stream.get_executor(), core.config.queue_capacity);
  Subscription subscription(core.subscribers, queue);

  EventWriter writer(connection, req);
  if (!co_await writer.async_write_head(event_stream_head(req, std::move(head), true))) co_return AfterAnswer::close;
  if (!co_await writer.async_write(connected_event)) co_return AfterAnswer::close;

  using namespace asio::experimental::awaitable_operators;
  co_await (pump(writer, *queue, core.config.heartbeat_interval) || async_watch_peer(connection));
  co_return AfterAnswer::close;
}

}  // namespace lumavane::stream
