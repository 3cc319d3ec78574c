#include "calls/blocking.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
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

// Held by a work's captures: the last copy's end waits a moment for the
// caller's context to go and notes when it went first. Work whose captures
// the pool still holds after that context has gone shows up here, and its
// pool side with it under AddressSanitizer.
struct ContextWatch {
  std::atomic<bool> context_gone{false};
  std::atomic<int> captures_outliving_it{0};
};

struct Capture {
  explicit Capture(std::shared_ptr<ContextWatch> w) : watch(std::move(w)) {}
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() {
    for (int i = 0; i < 200 && !watch->context_gone; ++i) std::this_thread::sleep_for(1ms);
    if (watch->context_gone) ++watch->captures_outliving_it;
  }
  std::shared_ptr<ContextWatch> watch;
};

// The caller's context may go as soon as its answer is in.
TEST(RunBlocking, TheCallersContextMayGoRightAfterEachAnswer) {
  auto watch = std::make_shared<ContextWatch>();
  for (int round = 0; round < 300; ++round) {
    auto io = std::make_unique<asio::io_context>();
    auto held = round < 5 ? std::make_shared<Capture>(watch) : nullptr;
    std::function<Result<int>()> work = [round, held] { return Result<int>(round); };
    held.reset();
    auto ran = run(*io, async_run_blocking(CallContext::with_timeout(30s), std::move(work)));
    io.reset();
    watch->context_gone = true;
    ASSERT_TRUE(ran.ok()) << ran.error().text();
    ASSERT_EQ(*ran, round);
    wait_for_blocking_work();
    watch->context_gone = false;
  }
  EXPECT_EQ(watch->captures_outliving_it, 0);
}

// The engine's shutdown: callers have stopped waiting, their work still runs,
// and once wait_for_blocking_work returns their contexts are destroyed.
TEST(RunBlocking, WorkStillRunningAtShutdownLetsGoOfItsContextBeforeItsEndIsCounted) {
  auto watch = std::make_shared<ContextWatch>();
  for (int round = 0; round < 20; ++round) {
    auto io = std::make_unique<asio::io_context>();
    auto guard = asio::make_work_guard(*io);
    std::thread runner([&io] { io->run(); });
    std::promise<void> release;
    auto released = release.get_future().share();
    auto ctx = CallContext::background();
    std::vector<std::future<Status>> waits;
    std::atomic<int> started{0};
    for (int i = 0; i < 4; ++i) {
      auto held = round < 3 ? std::make_shared<Capture>(watch) : nullptr;
      std::function<Status()> work = [released, held, &started]() -> Status {
        ++started;
        released.wait();
        return {};
      };
      held.reset();
      waits.push_back(asio::co_spawn(*io, async_run_blocking(ctx, std::move(work)), asio::use_future));
    }
    while (started < 4) std::this_thread::sleep_for(1ms);
    ctx.cancel();
    for (auto& w : waits) {
      auto waited = w.get();
      ASSERT_FALSE(waited.ok());
      EXPECT_TRUE(is_deadline_or_cancel(waited.error())) << waited.error().text();
    }
    release.set_value();
    wait_for_blocking_work();
    guard.reset();
    io->stop();
    runner.join();
    io.reset();
    watch->context_gone = true;
    // Only what is still held now can see the flag; nothing may be.
    wait_for_blocking_work();
    watch->context_gone = false;
  }
  EXPECT_EQ(watch->captures_outliving_it, 0);
}

// While the engine ends, work asked for is refused, not run: its end could
// be told only on a context about to go. Once it has ended, work runs again.
TEST(RunBlocking, WorkAskedForWhileTheEngineEndsIsRefused) {
  asio::io_context io;
  std::atomic<int> ran{0};
  std::function<Status()> work = [&ran]() -> Status {
    ++ran;
    return {};
  };
  {
    const auto shut = shut_blocking_work();
    auto refused = run(io, async_run_blocking(CallContext::with_timeout(30s), work));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(is_deadline_or_cancel(refused.error())) << refused.error().text();
  }
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(run(io, async_run_blocking(CallContext::with_timeout(30s), work)).ok());
  EXPECT_EQ(ran.load(), 1);
  drain(io);
}

}  // namespace
}  // namespace lumavane
