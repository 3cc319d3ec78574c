#pragma once
// Turns a burst of pokes into one action, `delay` after the last poke. Each
// poke stops the pending one-shot timer and starts a new one. With a
// `max_wait` a burst that goes on still acts once that long after its first
// poke, so steady churn is not silence. A timer that is pending when its
// owner goes away still fires: the state is shared with the timer, so the
// action runs once more after the owning task ended.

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
  static constexpr std::chrono::milliseconds pod_max_wait{2000};
  static constexpr std::chrono::milliseconds kubeconfig_delay{300};

  // A zero `max_wait` waits for the burst to end, however long it lasts.
  Debouncer(boost::asio::any_io_executor executor, std::chrono::nanoseconds delay, std::function<void()> action,
            std::chrono::nanoseconds max_wait = {});

  // Safe to call from any thread.
  void poke();

 private:
  struct State {
    boost::asio::any_io_executor executor;
    std::chrono::nanoseconds delay;
    std::chrono::nanoseconds max_wait;
    std::function<void()> action;
    std::mutex mu;
    std::shared_ptr<boost::asio::steady_timer> pending;
    // The first poke of the pending burst.
    std::chrono::steady_clock::time_point burst_start;
  };
  std::shared_ptr<State> state_;
};

}  // namespace lumavane::cluster::watcher
