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
  auto [go_on, took] = pause(CallContext::with_timeout(10s), 50ms);
  EXPECT_TRUE(go_on);
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 2s);
}

TEST(Pause, EndsAtTheDeadlineAndSaysStop) {
  auto [go_on, took] = pause(CallContext::with_timeout(80ms), 10000ms);
  EXPECT_FALSE(go_on);
  EXPECT_LT(took, 2s);
}

TEST(Pause, AnEndedContextStopsAtOnce) {
  auto ctx = CallContext::background();
  ctx.cancel();
  auto [go_on, took] = pause(ctx, 10000ms);
  EXPECT_FALSE(go_on);
  EXPECT_LT(took, 1s);
}

}  // namespace
}  // namespace lumavane::pod_actions
