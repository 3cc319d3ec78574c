#include "application/fleet/service.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"
#include "domain/fleet/rules.hpp"

namespace lumavane::application::fleet {

namespace asio = boost::asio;

// A counting semaphore for coroutines of one strand: a slot is a value in
// the channel's buffer, so a send waits while every slot is taken.
class Service::Slots {
 public:
  Slots(asio::any_io_executor ex, int count) : channel_(ex, static_cast<std::size_t>(count)) {}

  // False when `ctx` ended before a slot was free.
  asio::awaitable<bool> async_acquire(const CallContext& ctx) {
    if (ctx.done()) co_return false;
    using namespace asio::experimental::awaitable_operators;
    auto outcome = co_await (channel_.async_send(boost::system::error_code{}, asio::as_tuple(asio::use_awaitable)) ||
                             async_wait_done(ctx));
    if (outcome.index() != 0) co_return false;
    auto [ec] = std::get<0>(outcome);
    co_return !ec;
  }
  void release() {
    channel_.try_receive([](boost::system::error_code) {});
  }

 private:
  asio::experimental::channel<void(boost::system::error_code)> channel_;
};

asio::awaitable<void> Service::async_read_row(CallContext ctx, Slots& slots, domain::Snapshot& row) {
  if (!co_await slots.async_acquire(ctx)) {
    row.Error = kTimedOutWaiting;
    co_return;
  }
  // The two reads run side by side under the cluster's one limit: on a big
  // cluster the overview takes most of it, and the UID read after it would
  // find none left.
  CallContext limit = ctx.child(limits_.perCluster);
  using namespace asio::experimental::awaitable_operators;
  auto overview_read = overviews_->async_ReadOverview(limit, row.Context.Name);
  auto uid_read = overviews_->async_ReadClusterUID(limit, row.Context.Name);
  auto both = std::move(overview_read) && std::move(uid_read);
  auto [read, uid] = co_await std::move(both);
  if (!read) {
    row.Error = read.error().text();
  } else if (!read->has_value()) {
    row.Error = kNoOverview;
  } else {
    row = domain::HealthySnapshot(row.Context, **read, row.FetchedAt);
  }
  // A cluster that cannot name itself is known by its address alone.
  if (uid) row.ClusterUID = std::move(*uid);
  slots.release();
}

int concurrencyFor(const ReadLimits& limits, std::size_t contexts, std::optional<std::chrono::nanoseconds> budget) {
  if (!budget || limits.perCluster.count() <= 0) return limits.concurrency;
  // Rounds of reads that fit in the budget, each as long as one read may be.
  const auto rounds = std::max<std::int64_t>(1, *budget / limits.perCluster);
  const auto needed =
      static_cast<std::int64_t>((contexts + static_cast<std::size_t>(rounds) - 1) / static_cast<std::size_t>(rounds));
  return static_cast<int>(
      std::clamp<std::int64_t>(needed, limits.concurrency, std::max(limits.concurrency, limits.maxConcurrency)));
}

asio::awaitable<Result<domain::Result>> Service::async_Read(CallContext call) {
  auto listed = co_await contexts_->async_ListContexts(call);
  if (!listed) co_return listed.error();
  // Every read, waiting ones included, ends before the call's own deadline.
  CallContext ctx = call.child();
  if (auto deadline = call.deadline()) ctx = call.child_until(*deadline - limits_.answerReserve);

  domain::Result result;
  result.FetchedAt = std::chrono::system_clock::now();
  result.Clusters.reserve(listed->size());
  for (const auto& c : *listed) result.Clusters.push_back(domain::OfflineSnapshot(c, result.FetchedAt));

  if (!result.Clusters.empty()) {
    // Every task writes only its own row; the rows are read once all ended.
    auto ex = co_await asio::this_coro::executor;
    Slots slots(ex, concurrencyFor(limits_, result.Clusters.size(), ctx.remaining()));
    using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
    std::vector<Op> ops;
    ops.reserve(result.Clusters.size());
    for (auto& row : result.Clusters)
      ops.push_back(asio::co_spawn(ex, async_read_row(ctx, slots, row), asio::deferred));
    auto [order, faults] = co_await asio::experimental::make_parallel_group(std::move(ops))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    // A task that failed abruptly fails the call as any fault would.
    for (const auto& fault : faults)
      if (fault) std::rethrow_exception(fault);
  }
  domain::MarkSameClusters(result.Clusters);
  result.Totals = domain::TotalsFor(result.Clusters);
  co_return result;
}

std::shared_ptr<Service> New(std::shared_ptr<ContextRepository> contexts, std::shared_ptr<OverviewReader> overviews) {
  return std::make_shared<Service>(std::move(contexts), std::move(overviews));
}

Status Validate(const std::shared_ptr<Service>& service) {
  if (!service || !service->contexts() || !service->overviews())
    return Error("fleet service dependencies are not configured");
  return {};
}

}  // namespace lumavane::application::fleet
