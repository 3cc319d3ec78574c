#include "kube/transport/rate_limit.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

TokenBucket::TokenBucket(double qps, int burst, Clock::time_point now)
    : qps_(qps), burst_(std::max(burst, 1)), tokens_(burst_), last_(now) {}

void TokenBucket::refill(Clock::time_point now) {
  if (now <= last_) return;
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min(burst_, tokens_ + elapsed * qps_);
  last_ = now;
}

TokenBucket::Clock::duration TokenBucket::reserve(Clock::time_point now) {
  refill(now);
  tokens_ -= 1;
  if (tokens_ >= 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(-tokens_ / qps_));
}

void TokenBucket::give_back() { tokens_ = std::min(burst_, tokens_ + 1); }

RateLimitWrapper::RateLimitWrapper(RoundTripperPtr next, double qps, int burst)
    : next_(std::move(next)), bucket_(qps, burst, TokenBucket::Clock::now()) {}

namespace {

asio::awaitable<Result<bool>> async_sleep(TokenBucket::Clock::duration wait) {
  asio::steady_timer timer(co_await asio::this_coro::executor, wait);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return true;
}

}  // namespace

asio::awaitable<Result<Reply>> RateLimitWrapper::async_round_trip(CallContext ctx, Request& req) {
  if (req.probe) co_return co_await next_->async_round_trip(std::move(ctx), req);
  auto now = TokenBucket::Clock::now();
  TokenBucket::Clock::duration wait;
  {
    std::lock_guard lock(mu_);
    wait = bucket_.reserve(now);
  }
  if (wait > TokenBucket::Clock::duration::zero()) {
    auto deadline = ctx.deadline();
    if (deadline && now + wait > *deadline) {
      std::lock_guard lock(mu_);
      bucket_.give_back();
      co_return Error::wrap(deadline_exceeded_error(), "client rate limiter: the wait would pass the deadline");
    }
    auto slept = co_await bounded(ctx, async_sleep(wait));
    if (!slept) {
      std::lock_guard lock(mu_);
      bucket_.give_back();
      co_return Error::wrap(std::move(slept).error(), "client rate limiter");
    }
  }
  co_return co_await next_->async_round_trip(std::move(ctx), req);
}

}  // namespace lumavane::kube
