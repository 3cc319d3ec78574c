/*
 * Runs one slot, one holder and three waiters on a single io_context, driven by the test's own
 * thread. Each run_for() lets the coroutines advance for a while, and between runs the test
 * changes a life, a priority or the release flag and checks who got through.
 */
#include "cluster/live/start_gate.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::cluster::live {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(StartGate, TheNewestWaitingStartGoesFirstAndAnEndedOneLeaves) {
  asio::io_context io;
  StartGate gate(1);
  std::vector<std::string> order;
  // The start that will be ended has the highest priority, 3, so it would go first if it stayed in
  // the queue.
  std::atomic<std::uint64_t> p_old{1}, p_mid{2}, p_new{3}, p_holder{0};
  auto holder_life = CallContext::background();
  auto ended_life = CallContext::background();
  auto life = CallContext::background();
  // Takes the one slot and keeps it until `release` is set.
  std::atomic<bool> release{false};
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await gate.async_enter(holder_life, p_holder));
        asio::steady_timer t(io);
        while (!release) {
          t.expires_after(10ms);
          co_await t.async_wait(asio::use_awaitable);
        }
        gate.leave();
      },
      asio::detached);
  // The coroutines use this lambda's captures and the references passed in, so both must outlive
  // the runs; the name is copied into each coroutine.
  const auto waiter = [&](std::string name, const CallContext& ctx,
                          const std::atomic<std::uint64_t>& priority) -> asio::awaitable<void> {
    if (co_await gate.async_enter(ctx, priority)) {
      order.push_back(name);
      gate.leave();
    } else {
      order.push_back(name + " left");
    }
  };
  asio::co_spawn(io, waiter("old", life, p_old), asio::detached);
  asio::co_spawn(io, waiter("ended", ended_life, p_new), asio::detached);
  asio::co_spawn(io, waiter("mid", life, p_mid), asio::detached);
  io.run_for(50ms);
  EXPECT_EQ(gate.waiting(), 3u);
  // The newest was let go of: it leaves without a turn.
  ended_life.cancel();
  // Longer than the 200 ms between a waiter's checks, so the cancelled one has noticed by now.
  io.run_for(400ms);
  EXPECT_EQ(order, (std::vector<std::string>{"ended left"}));
  EXPECT_EQ(gate.waiting(), 2u);
  // Subscribed to again, the old one is now the newest.
  p_old = 4;
  release = true;
  // The holder's leave() picks "old", 4 against 2, and the leave() of "old" then lets "mid" in.
  io.run_for(1s);
  EXPECT_EQ(order, (std::vector<std::string>{"ended left", "old", "mid"}));
  EXPECT_EQ(gate.waiting(), 0u);
}

}  // namespace
}  // namespace lumavane::cluster::live
