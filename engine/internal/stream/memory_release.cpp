#include "stream/memory_release.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumavane::stream {

namespace asio = boost::asio;

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

struct MemoryRelease::State {
  State(asio::any_io_executor executor, std::chrono::milliseconds delay, std::function<void()> release)
      : strand(asio::make_strand(executor)), timer(strand), delay(delay), release(std::move(release)) {}
  asio::strand<asio::any_io_executor> strand;
  // Strand only.
  asio::steady_timer timer;
  const std::chrono::milliseconds delay;
  const std::function<void()> release;
};

MemoryRelease::MemoryRelease(asio::any_io_executor executor, std::chrono::milliseconds delay,
                             std::function<void()> release)
    : state_(std::make_shared<State>(std::move(executor), delay, std::move(release))) {}

void MemoryRelease::soon() {
  asio::post(state_->strand, [state = state_] {
    // Re-arming cancels the wait before, so a burst releases once.
    state->timer.expires_after(state->delay);
    state->timer.async_wait([weak = std::weak_ptr<State>(state)](const boost::system::error_code& ec) {
      if (ec) return;
      if (auto s = weak.lock()) s->release();
    });
  });
}

}  // namespace lumavane::stream
