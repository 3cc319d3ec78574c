#include "kube/auth/credential_flight.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

void CredentialFlight::finish(Outcome outcome) {
  std::map<std::uint64_t, std::function<void()>> wake;
  {
    std::lock_guard lock(mu_);
    if (outcome_) return;
    outcome_ = std::move(outcome);
    wake.swap(waiters_);
  }
  for (auto& [id, fn] : wake) fn();
}

asio::awaitable<std::optional<CredentialFlight::Outcome>> CredentialFlight::async_wait(CallContext ctx) {
  auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max());
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mu_);
    if (outcome_) co_return outcome_;
    id = next_waiter_++;
    // The wake-up may come from another thread; the timer is touched only on
    // its own executor.
    waiters_.emplace(id, [timer, ex] { asio::post(ex, [timer] { timer->cancel(); }); });
  }
  using namespace asio::experimental::awaitable_operators;
  co_await (timer->async_wait(asio::as_tuple(asio::use_awaitable)) || async_wait_done(ctx));
  std::lock_guard lock(mu_);
  waiters_.erase(id);
  co_return outcome_;
}

}  // namespace lumavane::kube
