#include "memory_return.hpp"

#include <chrono>
#include <cstddef>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumavane::engine {

namespace asio = boost::asio;

namespace {

constexpr auto kLookEvery = std::chrono::seconds(5);
// Free memory the arenas may keep without a trim: what a quiet engine
// reuses from request to request.
constexpr std::size_t kKeptFree = 8u << 20;

#if defined(__GLIBC__)
// Blocks from this size on are mapped on their own (the default moves up
// to 32 MiB as large blocks are freed, and then keeps them in the heap).
constexpr int kMapFrom = 256 << 10;
constexpr int kTrimFrom = 1 << 20;

std::size_t free_in_arenas() { return mallinfo2().fordblks; }
void give_back() { malloc_trim(0); }
#else
std::size_t free_in_arenas() { return 0; }
void give_back() {}
#endif

asio::awaitable<void> return_memory() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(kLookEvery);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (free_in_arenas() > kKeptFree) give_back();
  }
}

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMapFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimFrom);
#endif
}

void start_memory_return(const asio::any_io_executor& executor) {
  asio::co_spawn(executor, return_memory(), asio::detached);
}

}  // namespace lumavane::engine
