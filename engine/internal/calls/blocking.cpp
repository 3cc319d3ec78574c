#include "calls/blocking.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane {

namespace asio = boost::asio;

namespace {

struct Waiting {
  explicit Waiting(const asio::any_io_executor& ex) : timer(ex) {}
  std::mutex mu;
  std::optional<Status> outcome;
  // Touched only on the waiter's executor.
  asio::steady_timer timer;
};

Status run_catching(const std::function<Status()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return Error(std::string("blocking work failed: ") + e.what());
  } catch (...) {
    return Error("blocking work failed");
  }
}

// Work handed to the pool whose end has not been reported yet.
struct InFlight {
  std::mutex mu;
  std::condition_variable idle;
  std::size_t count = 0;
};

InFlight& in_flight() {
  static InFlight f;
  return f;
}

}  // namespace

void wait_for_blocking_work() {
  auto& f = in_flight();
  std::unique_lock lock(f.mu);
  f.idle.wait(lock, [&] { return f.count == 0; });
}

asio::thread_pool& blocking_pool() {
  static asio::thread_pool pool(4);
  return pool;
}

asio::awaitable<Status> async_run_blocking(CallContext ctx, std::function<Status()> work) {
  if (auto e = ctx.err()) co_return *e;
  auto ex = co_await asio::this_coro::executor;
  auto waiting = std::make_shared<Waiting>(ex);
  waiting->timer.expires_at(ctx.deadline().value_or(asio::steady_timer::time_point::max()));
  // The waiter's executor stays alive until the work has told it the end,
  // even when the waiter has gone.
  auto tracked = asio::prefer(ex, asio::execution::outstanding_work.tracked);
  {
    std::lock_guard lock(in_flight().mu);
    ++in_flight().count;
  }
  asio::post(blocking_pool(), [waiting, tracked, work = std::move(work)]() mutable {
    auto outcome = run_catching(work);
    {
      std::lock_guard lock(waiting->mu);
      waiting->outcome = std::move(outcome);
    }
    asio::post(tracked, [waiting] { waiting->timer.cancel(); });
    // The executor is let go of before the end is counted.
    { auto done = std::move(tracked); }
    auto& f = in_flight();
    std::lock_guard lock(f.mu);
    if (--f.count == 0) f.idle.notify_all();
  });
  auto hook = ctx.on_cancel([waiting, ex] { asio::post(ex, [waiting] { waiting->timer.cancel(); }); });
  for (;;) {
    co_await waiting->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    {
      std::lock_guard lock(waiting->mu);
      if (waiting->outcome) co_return std::move(*waiting->outcome);
    }
    if (auto e = ctx.err()) co_return *e;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return cancelled_error();
  }
}

}  // namespace lumavane
