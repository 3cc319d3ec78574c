/*
 * Runs one command to its end over an ExecSession and gathers what it writes. With no input a
 * single coroutine reads until the exit event; with input a second one writes it at the same time.
 * The two share the session, and only the reading side fills the result. A stream failure after
 * the start lands in the result's status rather than in the returned Result.
 */
#include "kube/streams/exec_command.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::kube {

namespace asio = boost::asio;

namespace {

// An input of 150000 bytes goes out as pieces of 65536, 65536 and 18928 bytes.
constexpr std::size_t kInputPiece = 64 * 1024;

asio::awaitable<void> async_collect(ExecSession& session, ExecResult& result) {
  for (;;) {
    auto event = co_await session.async_next();
    if (!event) {
      result.status.error = std::move(event).error();
      co_return;
    }
    switch (event->kind) {
      case ExecEvent::Kind::output:
        result.output += event->data;
        break;
      case ExecEvent::Kind::error_output:
        result.error_output += event->data;
        break;
      case ExecEvent::Kind::exited:
        result.status = std::move(event->status);
        co_return;
    }
  }
}

// A command that ends without reading its input makes these writes fail;
// that says nothing the status does not.
asio::awaitable<void> async_feed(ExecSession& session, const std::string& input) {
  for (std::size_t at = 0; at < input.size(); at += kInputPiece) {
    auto st = co_await session.async_write_input(std::string_view(input).substr(at, kInputPiece));
    if (!st) co_return;
  }
  // Asked first because under v4 the close would only return close_unsupported.
  if (supports_channel_close(session.protocol())) (void)co_await session.async_close_input();
}

}  // namespace

asio::awaitable<Result<ExecResult>> async_exec_collect(CallContext ctx, StreamClient& client, ExecRequest request,
                                                       std::string input) {
  // Input without this flag would have no standard input to go to, so the caller's setting is
  // overridden.
  if (!input.empty()) request.input = true;
  auto session = co_await ExecSession::async_exec(std::move(ctx), client, std::move(request));
  if (!session) co_return std::move(session).error();

  ExecResult result;
  if (input.empty()) {
    co_await async_collect(*session, result);
    co_return result;
  }
  // Reading goes on while the input is written, so a command that answers
  // as it reads never waits for us.
  auto ex = co_await asio::this_coro::executor;
  // Both coroutines hold references to session, input and result in this frame, so the group must
  // wait for both, not just the first to finish.
  co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, async_feed(*session, input), asio::deferred),
                                                   asio::co_spawn(ex, async_collect(*session, result), asio::deferred))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  co_return result;
}

}  // namespace lumavane::kube
