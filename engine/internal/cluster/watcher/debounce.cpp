#include "cluster/watcher/debounce.hpp"

#include <algorithm>

namespace lumavane::cluster::watcher {

Debouncer::Debouncer(boost::asio::any_io_executor executor, std::chrono::nanoseconds delay,
                     std::function<void()> action, std::chrono::nanoseconds max_wait)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->delay = delay;
  state_->max_wait = max_wait;
  state_->action = std::move(action);
}

void Debouncer::poke() {
  std::lock_guard lock(state_->mu);
  const auto now = std::chrono::steady_clock::now();
  if (state_->pending) {
    state_->pending->cancel();
  } else {
    state_->burst_start = now;
  }
  auto due = now + state_->delay;
  if (state_->max_wait.count() > 0) due = std::min(due, state_->burst_start + state_->max_wait);
  auto timer = std::make_shared<boost::asio::steady_timer>(state_->executor, due);
  state_->pending = timer;
  timer->async_wait([state = state_, timer](const boost::system::error_code& ec) {
    if (ec) return;  // replaced by a later poke
    {
      std::lock_guard lock(state->mu);
      // A poke that came between expiry and this handler replaced the timer.
      if (state->pending != timer) return;
      state->pending.reset();
    }
    if (state->action) state->action();
  });
}

}  // namespace lumavane::cluster::watcher
