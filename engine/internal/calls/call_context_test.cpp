#include "calls/call_context.hpp"
#include "calls/bounded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

namespace lumavane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(CallContextTest, ChildTakesEarlierDeadlineAndParentCancellation) {
  auto parent = CallContext::with_timeout(50ms);
  auto longer = parent.child(10s);
  auto shorter = parent.child(1ms);
  ASSERT_TRUE(longer.deadline() && parent.deadline() && shorter.deadline());
  EXPECT_EQ(*longer.deadline(), *parent.deadline());
  EXPECT_LT(*shorter.deadline(), *parent.deadline());

  auto bg = CallContext::background();
  auto kid = bg.child();
  auto grandkid = kid.child();
  EXPECT_FALSE(kid.deadline());
  bg.cancel();
  EXPECT_TRUE(kid.cancelled());
  EXPECT_TRUE(grandkid.cancelled());
  ASSERT_TRUE(grandkid.err());
  EXPECT_EQ(grandkid.err()->text(), "context canceled");
  EXPECT_TRUE(is_deadline_or_cancel(Error::wrap(*grandkid.err(), "failed to list pods")));
}

TEST(CallContextTest, ExpiredContextReportsDeadline) {
  auto ctx = CallContext::with_timeout(0ms);
  ASSERT_TRUE(ctx.err());
  EXPECT_TRUE(ctx.err()->is(CallErrc::deadline_exceeded));
  EXPECT_EQ(*ctx.remaining(), CallContext::Clock::duration::zero());
}

TEST(CallContextTest, CancelCallbacksRunOnceAndUnhookWhenDropped) {
  auto ctx = CallContext::background();
  int kept = 0, dropped = 0;
  auto keep = ctx.on_cancel([&] { ++kept; });
  {
    auto gone = ctx.on_cancel([&] { ++dropped; });
  }
  ctx.cancel();
  ctx.cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  int late = 0;
  auto after = ctx.on_cancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

// Sleeps `d`; `cut`, when given, tells whether the sleep was ended early.
asio::awaitable<Result<int>> sleep_then(std::chrono::milliseconds d, int v, bool* cut = nullptr) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
  if (cut) *cut = ec == asio::error::operation_aborted;
  if (ec) co_return Error::from_code(ec, "sleep");
  co_return v;
}

Result<int> run_bounded(CallContext ctx, std::chrono::milliseconds work, std::function<void()> meanwhile = {},
                        bool* cut = nullptr) {
  asio::io_context io;
  std::optional<Result<int>> out;
  asio::co_spawn(io, bounded(ctx, sleep_then(work, 42, cut)),
                 [&](std::exception_ptr, Result<int> r) { out = std::move(r); });
  std::thread side;
  if (meanwhile) side = std::thread(meanwhile);
  io.run();
  if (side.joinable()) side.join();
  return std::move(*out);
}

TEST(BoundedTest, EndsWorkAtDeadlineOrCancel) {
  auto fast = run_bounded(CallContext::with_timeout(60s), 1ms);
  ASSERT_TRUE(fast);
  EXPECT_EQ(*fast, 42);

  // The work would take a minute: the deadline ends its sleep.
  bool cut = false;
  auto slow = run_bounded(CallContext::with_timeout(20ms), 60s, {}, &cut);
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().is(CallErrc::deadline_exceeded));
  EXPECT_TRUE(cut);

  auto ctx = CallContext::background();
  auto cancelled = run_bounded(ctx, 60s, [ctx] {
    std::this_thread::sleep_for(20ms);
    ctx.cancel();
  });
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is(CallErrc::cancelled));

  auto already = CallContext::background();
  already.cancel();
  EXPECT_FALSE(run_bounded(already, 1ms));
}

}  // namespace
}  // namespace lumavane
