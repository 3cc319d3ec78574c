#pragma once
// The queue of one notification stream. Producers (the watchers' tasks, on
// any thread) offer messages and never wait: a full queue drops the message.
// The consumer runs on the stream's strand, takes everything queued at once
// and waits for more with a deadline (the next heartbeat).

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lumavane::stream {

using Message = std::shared_ptr<const std::string>;

class SubscriberQueue : public std::enable_shared_from_this<SubscriberQueue> {
 public:
  // `strand` is the consumer's executor; the wake-up runs there.
  SubscriberQueue(boost::asio::any_io_executor strand, std::size_t capacity);

  // Thread-safe and never blocks; false when the queue was full and the
  // message was dropped.
  bool offer(Message message);

  // Consumer side: every queued message, oldest first.
  std::deque<Message> take();

  // Consumer side: completes when a message was offered since the last take,
  // at `deadline`, or when the caller is cancelled. It may also complete
  // early without either; callers take and check the time again.
  boost::asio::awaitable<void> async_wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mu_;
  std::deque<Message> items_;
  std::size_t capacity_;
  // Set when a wake-up was posted and not yet answered by a take.
  bool bell_rung_ = false;
  // Touched only on the consumer's strand.
  boost::asio::steady_timer timer_;
};

}  // namespace lumavane::stream
