#include "calls/blocking.hpp"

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

// What the pool's thread hands back. Nothing in it is bound to the waiter's
// executor, so the pool may drop its share after that executor is gone.
struct Handoff {
  std::mutex mu;
  std::optional<Status> outcome;
};

// The waiter's own side, held strongly only by the waiting coroutine: its
// timer dies on the waiter's executor, or with that executor's context.
struct Waiting {
  explicit Waiting(const asio::any_io_executor& ex) : timer(ex) {}
  asio::steady_timer timer;
};

void wake(const std::weak_ptr<Waiting>& waiting) {
  if (auto w = waiting.lock()) w->timer.cancel();
}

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
WorkGate& gate() {
  static WorkGate g;
  return g;
}

}  // namespace

void wait_for_blocking_work() { gate().wait_idle(); }

WorkGate::Shut shut_blocking_work() { return gate().shut(); }

asio::thread_pool& blocking_pool() {
  static asio::thread_pool pool(4);
  return pool;
}

asio::awaitable<Status> async_run_blocking(CallContext ctx, std::function<Status()> work) {
  if (auto e = ctx.err()) co_return *e;
  // The engine is ending: nothing may be told on its executors any more.
  if (!gate().enter()) co_return cancelled_error();
  auto ex = co_await asio::this_coro::executor;
  auto waiting = std::make_shared<Waiting>(ex);
  waiting->timer.expires_at(ctx.deadline().value_or(asio::steady_timer::time_point::max()));
  auto handoff = std::make_shared<Handoff>();
  // The waiter's context keeps running until the work has told it the end,
  // even when the waiter has gone; the pool holds that claim only until it
  // has posted the end, and the posted handler holds it after.
  auto tracked = asio::prefer(ex, asio::execution::outstanding_work.tracked);
  std::weak_ptr<Waiting> weak = waiting;
  asio::post(blocking_pool(), [handoff, weak, ex, tracked = std::move(tracked), work = std::move(work)]() mutable {
    auto outcome = run_catching(work);
    // Whatever the work captured goes on this thread, before the end is told.
    work = nullptr;
    {
      std::lock_guard lock(handoff->mu);
      handoff->outcome = std::move(outcome);
    }
    // Posted through an untracked copy: the claim on the context moves into
    // the handler, so nothing here touches that context once it has run.
    auto to = std::move(ex);
    asio::post(to, [weak, claim = std::move(tracked)] { wake(weak); });
    { auto gone = std::move(to); }
    gate().leave();
  });
  auto hook = ctx.on_cancel([weak, ex] { asio::post(ex, [weak] { wake(weak); }); });
  for (;;) {
    co_await waiting->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    {
      std::lock_guard lock(handoff->mu);
      if (handoff->outcome) co_return std::move(*handoff->outcome);
    }
    if (auto e = ctx.err()) co_return *e;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return cancelled_error();
  }
}

}  // namespace lumavane
