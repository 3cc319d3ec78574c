#include "kube/transport/body_watchdog.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace lumavane::kube {

namespace asio = boost::asio;

BodyWatchdog::BodyWatchdog(asio::any_io_executor executor, ServerStream& stream) : timer_(executor), stream_(&stream) {}

std::shared_ptr<BodyWatchdog> BodyWatchdog::start(asio::any_io_executor executor, const CallContext& ctx,
                                                  ServerStream& stream) {
  auto watchdog = std::make_shared<BodyWatchdog>(executor, stream);
  // Weak references only: a watchdog dropped with its reader ends its wait.
  std::weak_ptr<BodyWatchdog> weak = watchdog;
  watchdog->self_ = weak;
  watchdog->deadline_ = ctx.deadline();
  if (watchdog->deadline_) watchdog->arm(*watchdog->deadline_);
  // The cancel callback may come from any thread.
  watchdog->hook_ = ctx.on_cancel([weak, executor] {
    asio::post(executor, [weak] {
      if (auto w = weak.lock()) w->fire();
    });
  });
  return watchdog;
}

void BodyWatchdog::arm(CallContext::Clock::time_point at) {
  timer_.expires_at(at);
  timer_.async_wait([weak = self_](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto w = weak.lock()) w->fire();
  });
}

void BodyWatchdog::limit_read(CallContext::Clock::time_point until) {
  if (!stream_) return;
  arm(deadline_ ? std::min(*deadline_, until) : until);
}

void BodyWatchdog::disarm() {
  stream_ = nullptr;
  timer_.cancel();
  hook_ = CancelRegistration();
}

void BodyWatchdog::fire() {
  if (!stream_) return;
  // The reader sees the context ended and reports that, not the aborted read.
  boost::system::error_code ignored;
  stream_->tcp().socket().cancel(ignored);
}

}  // namespace lumavane::kube
