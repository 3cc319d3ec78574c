/*
 * Passes request lines from many senders to one writer through a bounded deque. Full pushes sleep
 * on their own waker in room_waiters_, and the writer sleeps on line_waiter_.
 */
#include "stdin_queue.hpp"

#include <algorithm>

namespace lumavane::supervisor {

StdinQueue::StdinQueue(Strand strand, std::size_t capacity)
    : strand_(strand), capacity_(capacity), line_waiter_(strand, Waker::Clock::time_point::max()) {}

Task<StdinQueue::PushResult> StdinQueue::async_push(std::string line, Waker::Clock::time_point deadline) {
  while (true) {
    if (writer_gone_) co_return PushResult::closed;
    if (lines_.size() < capacity_) {
      lines_.push_back(std::move(line));
      line_waiter_.wake();
      co_return PushResult::queued;
    }
    auto waiter = std::make_shared<Waker>(strand_, deadline);
    room_waiters_.push_back(waiter);
    // A wake is no promise of room: another push may have taken it, or the queue may have closed,
    // so the loop checks both again.
    const bool woken = co_await waiter->async_wait();
    if (!woken) {
      std::erase(room_waiters_, waiter);
      co_return PushResult::timed_out;
    }
  }
}

Task<std::optional<std::string>> StdinQueue::async_pop() {
  while (true) {
    // Checked before senders_gone_, so lines already queued are still delivered after the last
    // sender goes.
    if (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      if (!room_waiters_.empty()) {
        room_waiters_.front()->wake();
        room_waiters_.pop_front();
      }
      co_return line;
    }
    if (senders_gone_) co_return std::nullopt;
    co_await line_waiter_.async_wait();
  }
}

void StdinQueue::close_for_senders() {
  // Set before the wakes, so each woken push finds it and returns closed.
  writer_gone_ = true;
  for (auto& waiter : room_waiters_) waiter->wake();
  room_waiters_.clear();
}

void StdinQueue::sender_gone() {
  senders_gone_ = true;
  line_waiter_.wake();
}

// Copies of the handle share one Core, whose destructor reports sender_gone once, after the last
// copy.
StdinSender::StdinSender(std::shared_ptr<StdinQueue> queue) : core_(new Core{std::move(queue)}) {}

Task<StdinQueue::PushResult> StdinSender::async_push(std::string line, Waker::Clock::time_point deadline) const {
  return core_->queue->async_push(std::move(line), deadline);
}

}  // namespace lumavane::supervisor
