#include "cluster/overview_cache.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

OverviewPtr overview_of(const std::string& context) {
  auto r = std::make_shared<summary::ClusterOverviewResult>();
  r->contextName = context;
  return r;
}

TEST(OverviewKey, NamespaceRulesAndKeys) {
  struct Case {
    std::vector<std::string> namespaces;
    std::string key;
  } cases[] = {
      {{}, "prod"},
      {{""}, "prod"},
      {{"all"}, "prod"},
      {{"  kube-system \t"}, "prod::kube-system"},
      {{" all "}, "prod::all"},  // "all" is tested before trimming
      {{"   "}, "prod"},
      {{"shop", "ignored"}, "prod::shop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overview_cache_key("prod", effective_overview_namespace(c.namespaces)), c.key)
        << (c.namespaces.empty() ? "<none>" : "'" + c.namespaces[0] + "'");
  }
}

TEST(OverviewCacheEntries, FreshFor2500MillisecondsThenKeptAsFallback) {
  auto now = OverviewCache::Clock::now();
  OverviewCache cache([&] { return now; });
  auto stored = overview_of("prod");
  cache.store("prod", stored);
  now += 2499ms;
  EXPECT_EQ(cache.fresh("prod"), stored);
  now += 1ms;
  EXPECT_EQ(cache.fresh("prod"), nullptr);
  EXPECT_EQ(cache.cached("prod"), stored);
  now += 24h;
  EXPECT_EQ(cache.cached("prod"), stored);
  EXPECT_EQ(cache.cached("other"), nullptr);
}

TEST(OverviewCacheEntries, InvalidationByContextAndItsNamespaces) {
  const std::vector<std::string> keys = {"prod", "prod::default", "production", "staging::prod", "prod:x", "dev"};
  struct Case {
    std::string context;
    std::vector<std::string> left;
  } cases[] = {
      {"prod", {"production", "staging::prod", "prod:x", "dev"}},
      {"staging", {"prod", "prod::default", "production", "prod:x", "dev"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    OverviewCache cache;
    for (const auto& k : keys) cache.store(k, overview_of(k));
    cache.invalidate(c.context);
    std::vector<std::string> left;
    for (const auto& k : keys) {
      if (cache.cached(k)) left.push_back(k);
    }
    EXPECT_EQ(left, c.left) << "'" << c.context << "'";
  }
}

// Runs `n` callers of one key at once, each on a strand of a small pool; the
// fetch holds until every caller has joined.
class SingleFlight : public ::testing::Test {
 protected:
  void TearDown() override {
    work_.reset();
    for (auto& t : threads_) t.join();
  }
  void start_pool() {
    for (int i = 0; i < 3; ++i) threads_.emplace_back([this] { io_.run(); });
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::thread> threads_;
};

TEST_F(SingleFlight, ConcurrentCallersShareOneFetchAndItsOutcome) {
  start_pool();
  struct Case {
    const char* name;
    bool fails;
  } cases[] = {{"result", false}, {"error", true}};
  for (const auto& c : cases) {
    OverviewCache cache;
    std::atomic<int> fetches{0};
    const auto result = overview_of("prod");
    auto fetch = [&]() -> asio::awaitable<Result<OverviewPtr>> {
      ++fetches;
      // Long enough for the other callers to arrive while it is in flight.
      asio::steady_timer t(co_await asio::this_coro::executor, 200ms);
      co_await t.async_wait(asio::use_awaitable);
      if (c.fails) co_return Error("failed to list nodes: boom");
      co_return result;
    };
    std::vector<std::future<Result<OverviewPtr>>> calls;
    for (int i = 0; i < 5; ++i) {
      calls.push_back(asio::co_spawn(asio::make_strand(io_),
                                     cache.async_single_flight(CallContext::with_timeout(10s), "prod", fetch),
                                     asio::use_future));
    }
    for (auto& f : calls) {
      auto r = f.get();
      if (c.fails) {
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().text(), "failed to list nodes: boom") << c.name;
      } else {
        ASSERT_TRUE(r.ok()) << c.name;
        EXPECT_EQ(*r, result) << c.name;
      }
    }
    EXPECT_EQ(fetches.load(), 1) << c.name;
    EXPECT_EQ(cache.in_flight(), 0u) << c.name;
  }
}

TEST_F(SingleFlight, DifferentKeysFetchSeparatelyAndALaterCallFetchesAgain) {
  start_pool();
  OverviewCache cache;
  std::atomic<int> fetches{0};
  auto fetch = [&]() -> asio::awaitable<Result<OverviewPtr>> {
    ++fetches;
    co_return overview_of("x");
  };
  auto a = asio::co_spawn(asio::make_strand(io_),
                          cache.async_single_flight(CallContext::with_timeout(10s), "prod", fetch), asio::use_future);
  auto b =
      asio::co_spawn(asio::make_strand(io_),
                     cache.async_single_flight(CallContext::with_timeout(10s), "prod::shop", fetch), asio::use_future);
  EXPECT_TRUE(a.get().ok());
  EXPECT_TRUE(b.get().ok());
  auto again =
      asio::co_spawn(asio::make_strand(io_), cache.async_single_flight(CallContext::with_timeout(10s), "prod", fetch),
                     asio::use_future);
  EXPECT_TRUE(again.get().ok());
  EXPECT_EQ(fetches.load(), 3);
}

TEST_F(SingleFlight, AWaiterEndsWithItsOwnDeadlineAndTheFetchGoesOnForTheOthers) {
  start_pool();
  OverviewCache cache;
  // The fetch holds until the gate's expiry is moved to the past; the gate
  // is touched on its strand only.
  auto strand = asio::make_strand(io_);
  asio::steady_timer gate(strand, asio::steady_timer::time_point::max());
  const auto result = overview_of("prod");
  auto fetch = [&]() -> asio::awaitable<Result<OverviewPtr>> {
    co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return result;
  };
  auto leader = asio::co_spawn(strand, cache.async_single_flight(CallContext::with_timeout(30s), "prod", fetch),
                               asio::use_future);
  while (cache.in_flight() == 0) std::this_thread::yield();
  // The gate is still shut: only the waiter's own deadline can end its wait.
  auto waiter =
      asio::co_spawn(asio::make_strand(io_), cache.async_single_flight(CallContext::with_timeout(100ms), "prod", fetch),
                     asio::use_future);
  auto waited = waiter.get();
  ASSERT_FALSE(waited.ok());
  EXPECT_TRUE(is_deadline_or_cancel(waited.error())) << waited.error().text();
  EXPECT_EQ(cache.in_flight(), 1u);

  // A later waiter still shares the fetch, which ends with its result.
  auto later = asio::co_spawn(strand, cache.async_single_flight(CallContext::with_timeout(30s), "prod", fetch),
                              asio::use_future);
  asio::post(strand, [&] { gate.expires_at(asio::steady_timer::time_point::min()); });
  EXPECT_EQ(*leader.get(), result);
  EXPECT_EQ(*later.get(), result);
}

}  // namespace
}  // namespace lumavane::cluster
