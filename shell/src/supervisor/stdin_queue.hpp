#pragma once
// The bounded queue of request lines in front of one engine instance's
// standard input. Strand-confined. It closes for the writer when the last
// sender handle goes (the writer then drains what is left), and for senders
// when the writer or the engine has ended.

#include "executor.hpp"
#include "waker.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace lumavane::supervisor {

class StdinQueue {
 public:
  enum class PushResult { queued, closed, timed_out };

  StdinQueue(Strand strand, std::size_t capacity);

  // Waits for room until `deadline`; fails at once once the writer has ended.
  Task<PushResult> async_push(std::string line, Waker::Clock::time_point deadline);

  // Next line; none once every sender has gone and the queue is empty.
  Task<std::optional<std::string>> async_pop();

  // The writer or the engine has ended: later and waiting pushes fail.
  void close_for_senders();

  std::size_t size() const { return lines_.size(); }

 private:
  friend class StdinSender;
  void sender_gone();

  Strand strand_;
  std::size_t capacity_;
  std::deque<std::string> lines_;
  std::deque<std::shared_ptr<Waker>> room_waiters_;
  Waker line_waiter_;
  bool senders_gone_ = false;
  bool writer_gone_ = false;
};

// A copyable handle that keeps the queue open for the writer. Destroy copies on the strand.
class StdinSender {
 public:
  explicit StdinSender(std::shared_ptr<StdinQueue> queue);

  Task<StdinQueue::PushResult> async_push(std::string line, Waker::Clock::time_point deadline) const;

  // The engine has ended: later and waiting pushes fail.
  void close() const { core_->queue->close_for_senders(); }

 private:
  struct Core {
    std::shared_ptr<StdinQueue> queue;
    ~Core() {
      if (queue) queue->sender_gone();
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace lumavane::supervisor
