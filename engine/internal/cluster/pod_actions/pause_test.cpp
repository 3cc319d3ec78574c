#include <gtest/gtest.h>

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "cluster/pod_actions/pause.hpp"

namespace lumavane::pod_actions {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs one pause; answers whether polling may go on and how long it took.
std::pair<bool, Clock::duration> pause(const CallContext& ctx, std::chrono::milliseconds period) {
  boost::asio::io_context io;
  bool go_on = false;
  auto started = Clock::now();
  boost::asio::co_spawn(io, async_pause(ctx, period), [&](std::exception_ptr, bool r) { go_on = r; });
  io.run();
  return {go_on, Clock::now() - started};
}

TEST(Pause, WaitsThePeriodWhileTheDeadlineIsFarOff) {
  const auto ctx = CallContext::with_timeout(10min);
  auto [go_on, took] = pause(ctx, 50ms);
  EXPECT_TRUE(go_on);
  EXPECT_GE(took, 50ms);
  // Back before the deadline, which the pause must not wait for.
  EXPECT_FALSE(ctx.done());
}

// A pause that ends before this period did not wait it out.
constexpr auto kLongPeriod = 60s;

TEST(Pause, EndsAtTheDeadlineAndSaysStop) {
  const auto ctx = CallContext::with_timeout(80ms);
  auto [go_on, took] = pause(ctx, kLongPeriod);
  EXPECT_FALSE(go_on);
  EXPECT_TRUE(ctx.done());
  EXPECT_LT(took, kLongPeriod);
}

TEST(Pause, AnEndedContextStopsAtOnce) {
  auto ctx = CallContext::background();
  ctx.cancel();
  auto [go_on, took] = pause(ctx, kLongPeriod);
  EXPECT_FALSE(go_on);
  EXPECT_LT(took, kLongPeriod);
}

}  // namespace
}  // namespace lumavane::pod_actions
