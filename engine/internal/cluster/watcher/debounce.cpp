#include "cluster/watcher/debounce.hpp"

namespace lumavane::cluster::watcher {

Debouncer::Debouncer(boost::asio::any_io_executor executor, std::chrono::nanoseconds delay,
                     std::function<void()> action)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->delay = delay;
  state_->action = std::move(action);
}

void Debouncer::poke() {
  std::lock_guard lock(state_->mu);
  if (state_->pending) state_->pending->cancel();
  auto timer = std::make_shared<boost::asio::steady_timer>(state_->executor, state_->delay);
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
