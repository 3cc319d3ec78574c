#pragma once
// The overview cache: the last good overview per key (context, or
// context::namespace), fresh for 2.5 s and kept afterwards as the fallback
// for a failing cluster, and the table of fetches in flight, at most one per
// key, whose waiters share the fetching caller's result and error.
//
// Locking: `overviewMu_` (reader/writer) guards the cache and
// `overviewCallMu_` the in-flight table; the two are never held together,
// never with the Manager's lock, and never during a fetch or a wait.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/summary/overview_result.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster {

using OverviewPtr = std::shared_ptr<const summary::ClusterOverviewResult>;

inline constexpr std::chrono::nanoseconds kOverviewFreshness{2'500'000'000};

// The namespace an overview is asked for: none, or exactly "all", means every
// namespace; otherwise the first one, trimmed ("all" is tested first).
std::string effective_overview_namespace(const std::vector<std::string>& namespaces);
// The context name, or context::namespace.
std::string overview_cache_key(const std::string& context, const std::string& ns);

class OverviewCache {
 public:
  using Clock = std::chrono::steady_clock;
  // `now` is the clock of cachedAt; tests pass their own.
  explicit OverviewCache(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // The entry of `key` when it is younger than 2.5 s.
  OverviewPtr fresh(const std::string& key) const;
  // The entry of `key` of any age (cachedOverviewResult).
  OverviewPtr cached(const std::string& key) const;
  // Stores a good result, dated now.
  void store(const std::string& key, OverviewPtr result);
  // "" drops every entry; otherwise the entry of the context and those of
  // its namespaces. Fetches in flight are not affected.
  void invalidate(const std::string& context);

  // One fetch per key: the first caller runs `fetch`, callers that come while
  // it runs wait for it and get the same result reference or error. A
  // waiter waits no longer than its own `ctx` (the fetch runs under the
  // first caller's): when that ends first it gets the context's error, and
  // the fetch goes on for the others. Callers run on strands.
  using Fetch = std::function<boost::asio::awaitable<Result<OverviewPtr>>()>;
  boost::asio::awaitable<Result<OverviewPtr>> async_single_flight(CallContext ctx, std::string key, Fetch fetch);

  // Fetches in flight, for tests.
  std::size_t in_flight() const;

 private:
  struct CachedOverview {
    OverviewPtr result;
    Clock::time_point cachedAt;
  };
  struct OverviewCall;
  class Leader;

  std::function<Clock::time_point()> now_;
  mutable std::shared_mutex overviewMu_;
  std::map<std::string, CachedOverview, std::less<>> overviewCache_;
  mutable std::mutex overviewCallMu_;
  std::map<std::string, std::shared_ptr<OverviewCall>, std::less<>> overviewCalls_;
};

}  // namespace lumavane::cluster
