#include "stream/log_relay.hpp"

#include <optional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "logging/logger.hpp"
#include "stream/log_batcher.hpp"
#include "stream/sse_framing.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;
using Clock = LogBatcher::Clock;

namespace {

// What the reader, the writer and the peer watch share. All three run on the
// connection's strand, so none of it needs a lock. A timer serves as a wake-up
// signal: the waiting side checks the state, then waits; the other side
// changes the state, then cancels the wait.
struct Relay {
  explicit Relay(const asio::any_io_executor& ex) : wake_writer(ex), wake_reader(ex) {}

  LogBatcher batch;
  bool flush_now = false;    // the batch is full
  bool log_ended = false;    // no further line will be added
  bool writer_done = false;  // the client is gone or the writing ended
  std::optional<Error> failure;
  asio::steady_timer wake_writer;
  asio::steady_timer wake_reader;
};

asio::awaitable<void> park(asio::steady_timer& timer, Clock::time_point until) {
  timer.expires_at(until);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> read_lines(Relay& r, kube::LogStream& log) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    while (r.batch.size() >= kLogBacklogLines && !r.writer_done) co_await park(r.wake_reader, Clock::time_point::max());
    if (r.writer_done) break;
    auto line = co_await log.async_next_line();
    if (!line) {
      r.failure = std::move(line).error();
      break;
    }
    if (!*line) break;
    const bool was_empty = r.batch.empty();
    if (r.batch.add(std::string(**line), Clock::now())) {
      r.flush_now = true;
      r.wake_writer.cancel();
    } else if (was_empty) {
      // The writer now has a flush deadline to wait for.
      r.wake_writer.cancel();
    }
  }
  r.log_ended = true;
  r.wake_writer.cancel();
}

asio::awaitable<void> write_batches(Relay& r, Connection& connection, EventWriter& writer, CallContext life) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::string text;
  while (!r.writer_done) {
    const auto due = r.batch.flush_due();
    if (due && (r.flush_now || r.log_ended || Clock::now() >= *due)) {
      auto lines = r.batch.take();
      r.flush_now = false;
      r.wake_reader.cancel();
      text.clear();
      for (const auto& line : lines) append_log_line_event(text, line);
      if (!co_await writer.async_write(text)) r.writer_done = true;
      continue;
    }
    if (r.log_ended) break;
    co_await park(r.wake_writer, due.value_or(Clock::time_point::max()));
  }
  if (!r.writer_done) {
    if (r.failure) logging::stream_server().log("Log stream ended with error: {}", r.failure->text());
    if (co_await writer.async_write(log_end_event)) co_await writer.async_finish();
  }
  r.writer_done = true;
  r.wake_reader.cancel();
  // A reader still waiting for a line of a followed log stops now.
  if (!r.log_ended) life.cancel();
  // Ends the peer watch; the connection closes after the stream.
  boost::system::error_code ignored;
  connection.stream.socket().cancel(ignored);
}

// The client going away ends the log read through `life`.
asio::awaitable<void> watch_client(Relay& r, Connection& connection, CallContext life) {
  co_await async_watch_peer(connection);
  if (r.writer_done) co_return;
  r.writer_done = true;
  life.cancel();
  r.wake_writer.cancel();
  r.wake_reader.cancel();
}

}  // namespace

asio::awaitable<void> async_relay_log(kube::LogStream& log, Connection& connection, EventWriter& writer,
                                      CallContext life) {
  Relay relay(co_await asio::this_coro::executor);
  using namespace asio::experimental::awaitable_operators;
  co_await (read_lines(relay, log) && write_batches(relay, connection, writer, life) &&
            watch_client(relay, connection, life));
  // A read that ended because the client left is worth a line too.
  if (relay.failure && life.cancelled()) {
    logging::stream_server().log("Log stream ended with error: {}", relay.failure->text());
  }
}

}  // namespace lumavane::stream
