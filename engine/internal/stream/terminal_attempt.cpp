#include "stream/terminal_attempt.hpp"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "kube/rest/server_messages.hpp"
#include "kube/streams/exec_session.hpp"

namespace lumavane::stream {

namespace asio = boost::asio;
using kube::ExecEvent;
using kube::ExecSession;

namespace {

// A cancellation that came while a pump was in an operation that ignores it
// (a write to the API server) is only recorded: a wait begun after it would
// never end, and the attempt, the terminal and its connection would stay.
// So every wait of a pump first asks.
asio::awaitable<bool> cancel_requested() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Waits until the attempt ends (the caller cancels the wait).
asio::awaitable<void> park() {
  if (co_await cancel_requested()) co_return;
  asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::steady_clock::time_point::max());
  co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
}

bool queue_closed(const boost::system::error_code& ec) { return ec == asio::experimental::error::channel_closed; }

asio::awaitable<ShellOutcome> relay_output(TerminalIo& io, ExecSession& session) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    auto event = co_await session.async_next();
    if (!event) co_return outcome_of_failure(std::move(event).error());
    if (event->kind != ExecEvent::Kind::exited) {
      // A client that left has cancelled the connection context, which
      // ends the session; its output is dropped meanwhile.
      co_await io.async_send_output(event->data);
      continue;
    }
    const auto& status = event->status;
    if (status.succeeded()) co_return ShellOutcome{ShellOutcome::Kind::closed, std::nullopt};
    if (status.exit_code) {
      co_return ShellOutcome{ShellOutcome::Kind::terminated,
                             Error("command terminated with exit code " + std::to_string(*status.exit_code))};
    }
    co_return outcome_of_failure(status.error.value_or(Error("the command ended without a status")));
  }
}

// The sizes the client sent before what comes next: the last of them goes
// out first, so the command typed after a resize runs at the new size.
asio::awaitable<bool> send_queued_size(TerminalIo& io, ExecSession& session) {
  std::optional<TerminalSize> latest;
  while (io.resize.try_receive([&latest](const boost::system::error_code& ec, TerminalSize size) {
    if (!ec) latest = size;
  })) {
  }
  if (!latest) co_return true;
  io.last_size = latest;
  const kube::TerminalSize size{latest->cols, latest->rows};
  co_return static_cast<bool>(co_await session.async_resize(size));
}

// Typed input to the shell. When the client is gone the shell sees the end
// of its input (where the protocol can say so) and the pump waits for the end.
asio::awaitable<void> pump_input(TerminalIo& io, ExecSession& session) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    if (co_await cancel_requested()) co_return;
    auto [ec, bytes] = co_await io.input.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (!queue_closed(ec)) co_return;
      (void)co_await session.async_close_input();
      break;
    }
    if (!co_await send_queued_size(io, session)) break;
    if (!co_await session.async_write_input(bytes)) break;
  }
  co_await park();
}

asio::awaitable<void> pump_sizes(TerminalIo& io, ExecSession& session) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    if (co_await cancel_requested()) co_return;
    auto [ec, size] = co_await io.resize.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (!queue_closed(ec)) co_return;
      break;
    }
    io.last_size = size;
    if (!co_await session.async_resize(kube::TerminalSize{size.cols, size.rows})) break;
  }
  co_await park();
}

}  // namespace

ShellOutcome outcome_of_failure(Error failure) {
  const auto kind =
      kube::says_binary_missing(failure) ? ShellOutcome::Kind::missing_shell : ShellOutcome::Kind::terminated;
  return ShellOutcome{kind, std::move(failure)};
}

asio::awaitable<ShellOutcome> async_run_shell(TerminalIo& io, kube::StreamClient& client, kube::ExecRequest request,
                                              CallContext attempt) {
  auto opened = co_await ExecSession::async_exec(attempt, client, std::move(request));
  if (!opened) co_return outcome_of_failure(std::move(opened).error());
  auto session = std::move(*opened);
  // The terminal starts at the size last asked for, before any input: an
  // earlier shell's, or one still queued.
  if (io.last_size) {
    const kube::TerminalSize size{io.last_size->cols, io.last_size->rows};
    (void)co_await session.async_resize(size);
  }
  (void)co_await send_queued_size(io, session);

  using namespace asio::experimental::awaitable_operators;
  auto ended = co_await (relay_output(io, session) || pump_input(io, session) || pump_sizes(io, session));
  if (ended.index() == 0) co_return std::get<0>(std::move(ended));
  // The pumps only end when the handler is being torn down.
  co_return ShellOutcome{ShellOutcome::Kind::terminated, cancelled_error()};
}

}  // namespace lumavane::stream
