/*
 * Lets a bounded number of coroutines through and queues the rest. async_enter() takes a free slot
 * or joins waiting_ and sleeps on a timer of its own; leave() hands the slot straight to one
 * waiter by setting `granted`, then cancels that timer to wake it. Each true from async_enter()
 * must be matched by one leave().
 */
#include "cluster/live/start_gate.hpp"

#include <algorithm>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::cluster::live {

namespace asio = boost::asio;

namespace {

// How often a waiting start looks whether its watch ended.
constexpr auto kEndCheck = std::chrono::milliseconds(200);

}  // namespace

asio::awaitable<bool> StartGate::async_enter(const CallContext& life, const std::atomic<std::uint64_t>& priority) {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(mu_);
    if (free_ > 0 && waiting_.empty()) {
      --free_;
      co_return true;
    }
    waiter->priority = &priority;
    waiter->timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
    waiting_.push_back(waiter);
  }
  for (;;) {
    waiter->timer->expires_after(kEndCheck);
    // A cancel arrives as an error code, not an exception. One that finds no wait pending is lost,
    // but the next check still sees `granted`.
    co_await waiter->timer->async_wait(asio::as_tuple(asio::use_awaitable));
    std::lock_guard lock(mu_);
    if (waiter->granted) {
      if (!life.done()) co_return true;
      // Given a slot just as the watch ended: it goes to the next.
      waiter->granted = false;
      // Leaving the loop body unlocks mu_, which leave() locks again.
      break;
    }
    if (life.done()) {
      // Erased under the lock that guards granting, so no slot can go to a start that has left.
      std::erase(waiting_, waiter);
      co_return false;
    }
  }
  leave();
  co_return false;
}

void StartGate::leave() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mu_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    // Of equal priorities, the one waiting longest wins.
    auto best = std::max_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
      return a->priority->load(std::memory_order_relaxed) < b->priority->load(std::memory_order_relaxed);
    });
    next = *best;
    waiting_.erase(best);
    next->granted = true;
  }
  // The timer belongs to the waiter's executor: woken there.
  asio::post(next->timer->get_executor(), [timer = next->timer] { timer->cancel(); });
}

std::size_t StartGate::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_.size();
}

}  // namespace lumavane::cluster::live
