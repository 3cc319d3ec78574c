#pragma once
// One outcome that many callers wait for: the first runs the work, the
// others park until it releases the outcome. Waiters park on a timer of
// their own executor; the release moves every timer's expiry to the past on
// that executor, which ends a wait already started and makes one not yet
// started return at once. Each waiter waits no longer than its own context.

#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"
#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane {

template <class T>
class SharedOutcome {
 public:
  void release(Result<T> r) {
    std::vector<std::shared_ptr<boost::asio::steady_timer>> woken;
    {
      std::lock_guard lock(mu_);
      done_ = true;
      outcome_ = std::move(r);
      woken.swap(waiters_);
    }
    for (auto& t : woken) {
      boost::asio::post(t->get_executor(), [t] { t->expires_at(boost::asio::steady_timer::time_point::min()); });
    }
  }

  // The outcome once released; the context's error when it ends first, or
  // `unreleased` when the wait ends otherwise. Runs on a strand.
  boost::asio::awaitable<Result<T>> async_wait(CallContext ctx, Error unreleased) {
    auto timer = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                             boost::asio::steady_timer::time_point::max());
    {
      std::lock_guard lock(mu_);
      if (done_) co_return outcome_;
      waiters_.push_back(timer);
    }
    using namespace boost::asio::experimental::awaitable_operators;
    co_await (timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)) || async_wait_done(ctx));
    std::lock_guard lock(mu_);
    if (done_) co_return outcome_;
    if (auto e = ctx.err()) co_return *e;
    co_return unreleased;
  }

 private:
  std::mutex mu_;
  bool done_ = false;
  Result<T> outcome_;
  std::vector<std::shared_ptr<boost::asio::steady_timer>> waiters_;
};

}  // namespace lumavane
