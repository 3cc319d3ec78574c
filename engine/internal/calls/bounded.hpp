#pragma once
// Running Asio coroutines under a call context: the work is cancelled (with
// terminal cancellation) when the context's deadline passes or it is cancelled.
// The coroutine must run on a strand or a single-threaded executor, as every
// request coroutine of the engine does.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane {

// Completes when `ctx` ends, or when the caller's own cancellation is requested.
boost::asio::awaitable<void> async_wait_done(CallContext ctx);

template <class T>
boost::asio::awaitable<Result<T>> bounded(CallContext ctx, boost::asio::awaitable<Result<T>> op) {
  if (auto e = ctx.err()) co_return *e;
  using namespace boost::asio::experimental::awaitable_operators;
  auto outcome = co_await (std::move(op) || async_wait_done(ctx));
  if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
  if (auto e = ctx.err()) co_return *e;
  co_return cancelled_error();
}

}  // namespace lumavane
