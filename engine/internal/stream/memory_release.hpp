#pragma once
// Gives the heap's free pages back to the system a moment after connections
// end. The allocator keeps what hundreds of closed streams used; an engine
// that runs all day should shrink back once the user closed them.

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace lumavane::stream {

// Returns free heap pages to the system where the allocator can (glibc).
void release_free_memory();

class MemoryRelease {
 public:
  MemoryRelease(boost::asio::any_io_executor executor, std::chrono::milliseconds delay,
                std::function<void()> release = release_free_memory);
  // Any thread. Releases `delay` after the last of a burst of calls.
  void soon();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumavane::stream
