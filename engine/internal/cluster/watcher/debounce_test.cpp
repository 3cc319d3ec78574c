#include "cluster/watcher/debounce.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lumavane::cluster::watcher {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Runs `body` on the context, then the context until it has no more work.
template <class F>
void run(asio::io_context& io, F body) {
  asio::post(io, body);
  io.run();
}

TEST(Debouncer, BurstGivesOneActionAfterTheLastPoke) {
  asio::io_context io;
  int fired = 0;
  std::chrono::steady_clock::time_point last_poke, fired_at;
  Debouncer d(io.get_executor(), 50ms, [&] {
    ++fired;
    fired_at = std::chrono::steady_clock::now();
  });
  // Pokes 20 ms apart, 80 ms in all: each lands inside the previous window.
  // They hold the loop, so no window ends inside the burst however slow the
  // machine; a timer left running from the first poke would fire at once after it.
  run(io, [&] {
    for (int i = 0; i < 5; ++i) {
      if (i > 0) std::this_thread::sleep_for(20ms);
      last_poke = std::chrono::steady_clock::now();
      d.poke();
    }
  });
  EXPECT_EQ(fired, 1);
  EXPECT_GE(fired_at - last_poke, 50ms);
}

TEST(Debouncer, ABurstThatGoesOnActsEveryMaxWait) {
  using Clock = std::chrono::steady_clock;
  asio::io_context io;
  // A delay no gap between pokes comes near, however slow the machine: every
  // action while the pokes go on is the maximum wait's.
  constexpr auto max_wait = 50ms;
  std::vector<Clock::time_point> burst_starts, fired;
  bool fired_since_poke = true;
  Debouncer d(
      io.get_executor(), 1min,
      [&] {
        fired.push_back(Clock::now());
        fired_since_poke = true;
      },
      max_wait);
  // A poke every 5 ms until the third action. The count only ends a test whose
  // burst never acts; a timer pending then fires a minute after the last poke.
  int pokes = 0;
  asio::steady_timer ticker(io);
  std::function<void()> tick = [&] {
    if (fired.size() == 3 || ++pokes > 1000) return;
    // The first poke after an action starts the next burst.
    if (fired_since_poke) burst_starts.push_back(Clock::now());
    fired_since_poke = false;
    d.poke();
    ticker.expires_after(5ms);
    ticker.async_wait([&](const boost::system::error_code&) { tick(); });
  };
  asio::post(io, tick);
  io.run();
  ASSERT_EQ(fired.size(), 3u);
  ASSERT_EQ(burst_starts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_GE(fired[i] - burst_starts[i], max_wait) << "action " << i;
}

TEST(Debouncer, SeparateBurstsEachFire) {
  asio::io_context io;
  int fired = 0;
  Debouncer d(io.get_executor(), 10ms, [&] { ++fired; });
  d.poke();
  io.run();
  io.restart();
  d.poke();
  d.poke();
  io.run();
  EXPECT_EQ(fired, 2);
}

TEST(Debouncer, PendingTimerFiresAfterTheDebouncerIsGone) {
  asio::io_context io;
  int fired = 0;
  {
    Debouncer d(io.get_executor(), 10ms, [&] { ++fired; });
    d.poke();
  }
  io.run();
  EXPECT_EQ(fired, 1);
}

TEST(Debouncer, PokesFromManyThreadsGiveOneAction) {
  asio::io_context io;
  std::atomic<int> fired = 0;
  Debouncer d(io.get_executor(), 100ms, [&] { ++fired; });
  // The loop runs once the burst is over, so a slow thread cannot split it.
  std::vector<std::thread> pokers;
  for (int t = 0; t < 4; ++t)
    pokers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) d.poke();
    });
  for (auto& p : pokers) p.join();
  io.run();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace lumavane::cluster::watcher
