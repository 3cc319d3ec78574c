#pragma once
// Holds test handlers inside their coroutine until the test lets them go,
// and tells the test which ones have started.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::ipc::testing {

class Gate {
 public:
  // Waits, without blocking its thread, until `key` is released.
  boost::asio::awaitable<void> pass(int key) {
    auto ex = co_await boost::asio::this_coro::executor;
    auto timer = std::make_shared<boost::asio::steady_timer>(ex, boost::asio::steady_timer::time_point::max());
    {
      std::lock_guard lock(mu_);
      started_.push_back(key);
      if (released_.count(key)) {
        timer->expires_at(boost::asio::steady_timer::time_point::min());
      } else {
        openers_[key] = [timer, ex] { boost::asio::post(ex, [timer] { timer->cancel(); }); };
      }
    }
    changed_.notify_all();
    co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }

  void release(int key) {
    std::function<void()> open;
    {
      std::lock_guard lock(mu_);
      released_[key] = true;
      if (auto it = openers_.find(key); it != openers_.end()) {
        open = std::move(it->second);
        openers_.erase(it);
      }
    }
    if (open) open();
  }

  void release_all(int first, int last) {
    for (int k = first; k <= last; ++k) release(k);
  }

  // Keys that have reached pass(), in the order they did.
  std::vector<int> started() {
    std::lock_guard lock(mu_);
    return started_;
  }

  bool wait_started(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return started_.size() >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<int> started_;
  std::map<int, bool> released_;
  std::map<int, std::function<void()>> openers_;
};

}  // namespace lumavane::ipc::testing
