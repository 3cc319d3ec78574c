#pragma once
// Turns a burst of pokes into one action, `delay` after the last poke. Each
// poke stops the pending one-shot timer and starts a new one. A timer that
// is pending when its owner goes away still fires: the state is shared with
// the timer, so the action runs once more after the owning task ended.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lumavane::cluster::watcher {

class Debouncer {
 public:
  static constexpr std::chrono::milliseconds pod_delay{400};
  static constexpr std::chrono::milliseconds kubeconfig_delay{300};

  Debouncer(boost::asio::any_io_executor executor, std::chrono::nanoseconds delay, std::function<void()> action);

  // Safe to call from any thread.
  void poke();

 private:
  struct State {
    boost::asio::any_io_executor executor;
    std::chrono::nanoseconds delay;
    std::function<void()> action;
    std::mutex mu;
    std::shared_ptr<boost::asio::steady_timer> pending;
  };
  std::shared_ptr<State> state_;
};

}  // namespace lumavane::cluster::watcher
