#include "calls/blocking.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace lumavane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs the io context only until the coroutine has ended: work it left on
// the pool may still hold the context.
template <class T>
T run(asio::io_context& io, asio::awaitable<T> op) {
  auto done = asio::co_spawn(io, std::move(op), asio::use_future);
  while (done.wait_for(0s) != std::future_status::ready) {
    if (io.stopped()) io.restart();
    io.run_one_for(10ms);
  }
  return done.get();
}

// Until the work left on the pool has let go of the context too.
void drain(asio::io_context& io) {
  if (io.stopped()) io.restart();
  io.run();
  io.restart();
}

TEST(RunBlocking, WorkRunsOffTheCallersThreadAndItsResultComesBack) {
  asio::io_context io;
  const auto caller = std::this_thread::get_id();
  std::function<Result<std::thread::id>()> work = [] { return Result<std::thread::id>(std::this_thread::get_id()); };
  auto ran = run(io, async_run_blocking(CallContext::with_timeout(30s), std::move(work)));
  drain(io);
  ASSERT_TRUE(ran.ok()) << ran.error().text();
  EXPECT_NE(*ran, caller);

  std::function<Status()> failing = []() -> Status { return Error("no such file"); };
  auto failed = run(io, async_run_blocking(CallContext::with_timeout(30s), std::move(failing)));
  drain(io);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "no such file");

  std::function<Status()> throwing = []() -> Status { throw std::runtime_error("bad_alloc, say"); };
  auto thrown = run(io, async_run_blocking(CallContext::with_timeout(30s), std::move(throwing)));
  drain(io);
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error().text(), "blocking work failed: bad_alloc, say");
}

// The caller stops waiting when its context ends; the work, held here until
// then, still runs to its end on its own thread.
TEST(RunBlocking, TheCallersContextEndsTheWaitNotTheWork) {
  asio::io_context io;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> finished;
  std::function<Status()> held = [released, &finished]() -> Status {
    released.wait();
    finished.set_value();
    return {};
  };
  auto ctx = CallContext::background();
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(50ms);
    ctx.cancel();
  });
  auto waited = run(io, async_run_blocking(ctx, std::move(held)));
  canceller.join();
  ASSERT_FALSE(waited.ok());
  EXPECT_TRUE(is_deadline_or_cancel(waited.error())) << waited.error().text();
  release.set_value();
  finished.get_future().wait();
  // The work's own report of its end still reaches the context.
  drain(io);

  std::function<Status()> never = []() -> Status { return {}; };
  auto expired = CallContext::with_timeout(0s);
  auto late = run(io, async_run_blocking(expired, std::move(never)));
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(is_deadline_or_cancel(late.error()));
}

}  // namespace
}  // namespace lumavane
