#pragma once
// Counts tasks that have been started and not yet finished, so that shutdown
// can wait for the last of them.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace lumavane::ipc {

class TaskCounter {
 public:
  void add() {
    std::lock_guard lock(mu_);
    ++running_;
  }
  void done() {
    std::lock_guard lock(mu_);
    if (--running_ == 0) idle_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace lumavane::ipc
