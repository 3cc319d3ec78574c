#include "stream/subscriber_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::stream {

namespace asio = boost::asio;

SubscriberQueue::SubscriberQueue(asio::any_io_executor strand, std::size_t capacity)
    : capacity_(capacity), timer_(strand) {}

bool SubscriberQueue::offer(Message message) {
  bool ring = false;
  {
    std::lock_guard lock(mu_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(std::move(message));
    ring = !bell_rung_;
    bell_rung_ = true;
  }
  // The wake-up runs on the strand after the consumer suspends, so a wait
  // that starts after an empty take is still woken.
  if (ring) asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
  return true;
}

std::deque<Message> SubscriberQueue::take() {
  std::lock_guard lock(mu_);
  bell_rung_ = false;
  return std::exchange(items_, {});
}

asio::awaitable<void> SubscriberQueue::async_wait_until(std::chrono::steady_clock::time_point deadline) {
  timer_.expires_at(deadline);
  co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace lumavane::stream
