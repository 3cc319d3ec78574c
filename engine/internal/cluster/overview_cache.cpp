/*
 * Keeps finished overviews in one map and running fetches in another, both under the same kind of
 * key. async_single_flight neither reads nor fills the cache, so looking up a fresh entry before
 * it and storing a good result after it is up to its callers. Results are shared pointers to const
 * data, so a reader can go on using one after it was replaced or invalidated.
 */
#include "cluster/overview_cache.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "calls/bounded.hpp"
#include "calls/call_context.hpp"
#include "calls/shared_outcome.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;

std::string effective_overview_namespace(const std::vector<std::string>& namespaces) {
  if (namespaces.empty() || namespaces.front() == "all") return {};
  const std::string& ns = namespaces.front();
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = ns.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // For " prod " the first and last kept positions are 1 and 4, so 4 characters remain: "prod".
  return ns.substr(first, ns.find_last_not_of(blanks) - first + 1);
}

std::string overview_cache_key(const std::string& context, const std::string& ns) {
  return ns.empty() ? context : context + "::" + ns;
}

OverviewPtr OverviewCache::fresh(const std::string& key) const {
  std::shared_lock lock(overviewMu_);
  auto it = overviewCache_.find(key);
  if (it == overviewCache_.end() || !it->second.result) return nullptr;
  // An entry exactly 2.5 s old is already stale.
  return now_() - it->second.cachedAt < kOverviewFreshness ? it->second.result : nullptr;
}

OverviewPtr OverviewCache::cached(const std::string& key) const {
  std::shared_lock lock(overviewMu_);
  auto it = overviewCache_.find(key);
  return it == overviewCache_.end() ? nullptr : it->second.result;
}

void OverviewCache::store(const std::string& key, OverviewPtr result) {
  // The time is read before the lock, so waiting for the lock counts towards the entry's age.
  const auto at = now_();
  std::unique_lock lock(overviewMu_);
  overviewCache_[key] = CachedOverview{std::move(result), at};
}

void OverviewCache::invalidate(const std::string& context) {
  std::unique_lock lock(overviewMu_);
  if (context.empty()) {
    overviewCache_.clear();
    return;
  }
  // The separator keeps similar names apart: "dev" drops "dev" and "dev::web" but not "dev2".
  const std::string prefix = context + "::";
  std::erase_if(overviewCache_, [&](const auto& entry) {
    const std::string& key = entry.first;
    return key == context || key.compare(0, prefix.size(), prefix) == 0;
  });
}

// One fetch in flight.
struct OverviewCache::OverviewCall : SharedOutcome<OverviewPtr> {};

// The fetching caller's side: releases the waiters and leaves the table on
// every way out, also when the fetch never produced a result.
class OverviewCache::Leader {
 public:
  Leader(OverviewCache& cache, std::string key, std::shared_ptr<OverviewCall> call)
      : cache_(cache), key_(std::move(key)), call_(std::move(call)) {}
  Leader(const Leader&) = delete;
  Leader& operator=(const Leader&) = delete;
  ~Leader() {
    // Reached when fetch throws or the coroutine is destroyed while suspended; without it the
    // waiters would stay and the key would remain taken.
    if (!finished_) finish(Error("the overview fetch ended without a result"));
  }
  void finish(Result<OverviewPtr> r) {
    finished_ = true;
    // Released before the entry goes and outside the lock. A caller arriving in between still
    // joins this call instead of starting a second fetch.
    call_->release(std::move(r));
    std::lock_guard lock(cache_.overviewCallMu_);
    // Erases the entry only while it still holds this very call, never another one under the same
    // key.
    if (auto it = cache_.overviewCalls_.find(key_); it != cache_.overviewCalls_.end() && it->second == call_) {
      cache_.overviewCalls_.erase(it);
    }
  }

 private:
  OverviewCache& cache_;
  std::string key_;
  std::shared_ptr<OverviewCall> call_;
  bool finished_ = false;
};

asio::awaitable<Result<OverviewPtr>> OverviewCache::async_single_flight(CallContext ctx, std::string key, Fetch fetch) {
  std::shared_ptr<OverviewCall> call;
  bool leading = false;
  {
    std::lock_guard lock(overviewCallMu_);
    // Lookup and creation share one lock, so exactly one caller finds the slot empty and leads.
    auto& slot = overviewCalls_[key];
    if (!slot) {
      slot = std::make_shared<OverviewCall>();
      leading = true;
    }
    // Copied under the lock, because the leader may erase the slot as soon as it is released.
    call = slot;
  }

  if (leading) {
    Leader leader(*this, key, call);
    auto r = co_await fetch();
    leader.finish(r);
    co_return r;
  }

  Error unreleased = cancelled_error();
  co_return co_await call->async_wait(std::move(ctx), std::move(unreleased));
}

std::size_t OverviewCache::in_flight() const {
  std::lock_guard lock(overviewCallMu_);
  return overviewCalls_.size();
}

}  // namespace lumavane::cluster
