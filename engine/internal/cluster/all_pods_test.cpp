/*
 * Runs AllPodReads on a pool of three real threads with made-up reads in place of a cluster. The
 * reads from read_of count their starts in reads_started_, and the sharing tests judge by that
 * number and by the pod count a result carries. Futures bring each outcome to the test thread,
 * which may block on them because the coroutines run on the pool.
 */
#include "cluster/all_pods.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Reader = AllPodReads::Reader;

class AllPodReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // The order matters: the owner goes while the pool can still run what its end sets off, then the
  // guard is dropped so that run() can return. Joining with the guard still held would block
  // forever.
  void TearDown() override {
    reads_.reset();
    work_.reset();
    for (auto& t : threads_) t.join();
  }

  // A read of `count` pods that holds for a while, so callers can join it.
  AllPodReads::Read read_of(int count, bool fails = false) {
    return [this, count, fails](CallContext) -> asio::awaitable<Result<PodsRead>> {
      ++reads_started_;
      asio::steady_timer t(co_await asio::this_coro::executor, 200ms);
      co_await t.async_wait(asio::use_awaitable);
      if (fails) co_return Error("too busy");
      PodsRead r;
      r.count = static_cast<std::size_t>(count);
      r.version = "42";
      co_return r;
    };
  }

  // Blocks until the call has its answer, so it belongs on the test thread; the strand keeps one
  // caller's steps in sequence while the pool runs others.
  Result<PodsReadPtr> get(std::uint64_t sent, Reader who, AllPodReads::Read read) {
    return asio::co_spawn(asio::make_strand(io_),
                          reads_->async_get(CallContext::with_timeout(10s), "prod", sent, who, std::move(read)),
                          asio::use_future)
        .get();
  }

  asio::io_context io_;
  // Without this guard the threads' run() would return before a test has spawned its first call.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
  std::unique_ptr<AllPodReads> reads_ = std::make_unique<AllPodReads>(io_.get_executor());
  std::atomic<int> reads_started_{0};
};

TEST_F(AllPodReadsTest, CallersWhileAReadIsOutShareItAndItsOutcome) {
  for (const bool fails : {false, true}) {
    reads_started_ = 0;
    std::vector<std::future<Result<PodsReadPtr>>> calls;
    for (int i = 0; i < 5; ++i) {
      const auto who = i % 2 ? Reader::page_list : Reader::overview;
      // The failing round passes 1 where the first passed 0, so the first round's finished read
      // counts as outdated and cannot answer in place of the failing one.
      calls.push_back(asio::co_spawn(
          asio::make_strand(io_),
          reads_->async_get(CallContext::with_timeout(10s), "prod", fails ? 1 : 0, who, read_of(3, fails)),
          asio::use_future));
    }
    for (auto& f : calls) {
      auto r = f.get();
      if (fails) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), "too busy");
      } else {
        ASSERT_TRUE(r.ok());
        EXPECT_EQ((*r)->count, 3u);
      }
    }
    EXPECT_EQ(reads_started_.load(), 1) << fails;
  }
}

TEST_F(AllPodReadsTest, AReadThatEndedIsTakenAgainByWhoMayWhileNoChangeWasSent) {
  struct Case {
    const char* name;
    Reader first, then;
    std::uint64_t sent_then;
    int reads;
  } cases[] = {
      {"the page's list after the pod watch's read", Reader::pod_watch, Reader::page_list, 7, 1},
      {"the overview after the pod watch's read", Reader::pod_watch, Reader::overview, 7, 1},
      {"the page's list after the overview's read", Reader::overview, Reader::page_list, 7, 1},
      {"the page's list after a change was sent", Reader::pod_watch, Reader::page_list, 8, 2},
      {"the overview after its own read", Reader::overview, Reader::overview, 7, 2},
  };
  for (const auto& c : cases) {
    // A fresh owner for each case, or a read left by the case before could still be young enough
    // to be taken again.
    reads_ = std::make_unique<AllPodReads>(io_.get_executor());
    reads_started_ = 0;
    ASSERT_TRUE(get(7, c.first, read_of(2)).ok()) << c.name;
    auto again = get(c.sent_then, c.then, read_of(5));
    ASSERT_TRUE(again.ok()) << c.name;
    EXPECT_EQ(reads_started_.load(), c.reads) << c.name;
    // The pod count tells which read answered: 2 is the first one taken again, 5 is a second read.
    // With `sent` moved from 7 to 8, for example, 5 is expected.
    EXPECT_EQ((*again)->count, c.reads == 1 ? 2u : 5u) << c.name;
  }
}

// Nothing of the cluster outlives the reads' owner: a read in flight is
// cancelled, and so is the wait of whoever joined it.
TEST_F(AllPodReadsTest, AReadInFlightEndsWithItsOwner) {
  std::promise<void> begun;
  std::promise<bool> cancelled;
  AllPodReads::Read held = [&](CallContext bound) -> asio::awaitable<Result<PodsRead>> {
    auto t = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, 60s);
    // The cancel is posted to the timer's executor, not called from the hook, which may run on
    // another thread. The shared pointer keeps the timer alive until then.
    auto hook = bound.on_cancel([t] { asio::post(t->get_executor(), [t] { t->cancel(); }); });
    begun.set_value();
    // as_tuple makes a cancelled wait return its error code instead of throwing, so the lines
    // below still run.
    co_await t->async_wait(asio::as_tuple(asio::use_awaitable));
    cancelled.set_value(bound.cancelled());
    co_return Error("read ended");
  };
  auto waiting = asio::co_spawn(asio::make_strand(io_),
                                reads_->async_get(CallContext::with_timeout(120s), "prod", 0, Reader::page_list, held),
                                asio::use_future);
  // Set after the hook is in place, so the owner cannot go before the read is able to notice it.
  begun.get_future().wait();
  reads_.reset();
  EXPECT_TRUE(cancelled.get_future().get());
  auto r = waiting.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "read ended");
}

}  // namespace
}  // namespace lumavane::cluster
