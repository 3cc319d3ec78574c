#pragma once
// Work that blocks its thread (reading and writing files, walking folders)
// runs on threads of its own, never on the threads that serve requests: a
// slow disk or a large file then delays only the call that asked for it.
// The caller waits without blocking, until the work ends or its call
// context does; work whose caller stopped waiting still runs to its end.

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "calls/call_context.hpp"
#include "calls/work_gate.hpp"
#include "errors/result.hpp"

namespace lumavane {

// The threads for blocking work: four.
boost::asio::thread_pool& blocking_pool();

// Blocks until no work of async_run_blocking is left running: its end is
// reported on the waiter's executor, which must still exist then.
void wait_for_blocking_work();
// The same, and no work is started while the result lives (the call then
// fails as cancelled): the engine holds it while it stops its threads.
[[nodiscard]] WorkGate::Shut shut_blocking_work();

// Runs `work` on the blocking pool. Fails with the context's error when it
// ends first, or with the text of what `work` threw. The awaiting coroutine
// must run on a strand or a single-threaded executor.
boost::asio::awaitable<Status> async_run_blocking(CallContext ctx, std::function<Status()> work);

template <class T>
boost::asio::awaitable<Result<T>> async_run_blocking(CallContext ctx, std::function<Result<T>()> work) {
  // Written by the pool's thread before it reports the end, read after.
  auto out = std::make_shared<std::optional<Result<T>>>();
  std::function<Status()> run = [out, work = std::move(work)]() -> Status {
    *out = work();
    return {};
  };
  auto ran = co_await async_run_blocking(std::move(ctx), std::move(run));
  if (!ran) co_return std::move(ran).error();
  co_return std::move(**out);
}

}  // namespace lumavane
