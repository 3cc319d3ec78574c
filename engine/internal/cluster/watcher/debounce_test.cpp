#include "cluster/watcher/debounce.hpp"

#include <atomic>
#include <chrono>
#include <thread>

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
  // Pokes 20 ms apart: each lands inside the previous window.
  auto gap = std::make_shared<asio::steady_timer>(io);
  int pokes = 0;
  std::function<void()> next = [&] {
    d.poke();
    last_poke = std::chrono::steady_clock::now();
    if (++pokes < 5) {
      gap->expires_after(20ms);
      gap->async_wait([&](auto) { next(); });
    }
  };
  run(io, next);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(fired_at - last_poke, 50ms);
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
  auto guard = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  std::vector<std::thread> pokers;
  for (int t = 0; t < 4; ++t)
    pokers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) d.poke();
    });
  for (auto& p : pokers) p.join();
  std::this_thread::sleep_for(300ms);
  guard.reset();
  runner.join();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace lumavane::cluster::watcher
