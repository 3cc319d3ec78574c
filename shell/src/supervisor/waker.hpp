#pragma once
// A one-shot wake-up with a deadline, for coroutines on the supervisor strand:
// the waiting side sleeps until `wake` is called or the deadline passes.

#include "executor.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace lumavane::supervisor {

class Waker {
 public:
  using Clock = std::chrono::steady_clock;

  Waker(Strand strand, Clock::time_point deadline) : timer_(strand, deadline) {}

  // True when woken, false when the deadline passed first.
  Task<bool> async_wait() {
    while (!woken_) {
      if (Clock::now() >= timer_.expiry()) co_return false;
      co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable_t<Strand>{}));
    }
    woken_ = false;
    co_return true;
  }

  void set_deadline(Clock::time_point deadline) { timer_.expires_at(deadline); }

  void wake() {
    woken_ = true;
    timer_.cancel();
  }

 private:
  asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Strand> timer_;
  bool woken_ = false;
};

}  // namespace lumavane::supervisor
