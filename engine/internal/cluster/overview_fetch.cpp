// The cluster overview: ten list requests at once, summarised, cached for a
// short time, with the last good overview as the fallback of a failing
// cluster.

#include <functional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>

#include "cluster/manager.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/unread.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/batch.pb.h"
#include "kube/protobuf/json_form.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/util/rfc3339.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view metrics_path = "/apis/metrics.k8s.io/v1beta1/nodes";
constexpr auto metrics_limit = 3s;

using Task = std::function<asio::awaitable<void>()>;

// The events of `path` that `selector` picks, page by page into `tally`: a
// cluster's warnings are counted whole, not the first page of them. Each
// page is asked for with the token of the one before.
asio::awaitable<Status> async_tally_events(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                           std::string selector, summary::WarningEventsTally& tally) {
  kube::ListOptions page;
  page.field_selector = std::move(selector);
  page.limit = rows::kListPageSize;
  for (;;) {
    auto list = co_await client.async_list(ctx, path, page);
    if (!list) co_return std::move(list).error();
    for (const auto& item : summary::items_of(&*list)) tally.add(item);
    page.continue_token = summary::string_at(*list, {"metadata", "continue"});
    if (page.continue_token.empty()) co_return Status{};
  }
}

// The pods of `ns` ("" for every namespace), page by page and counted as
// read: a cluster of 150,000 pods sends half a gigabyte, more than one
// request's bound allows. Batches are counted on the decode threads and
// their counts added up in order.
asio::awaitable<Result<summary::OverviewPodAggregate>> async_count_pods(kube::Client& c, CallContext ctx,
                                                                        std::string ns) {
  std::function<void(const kube::pb::Pod&, summary::OverviewPodAggregate&)> add =
      [](const kube::pb::Pod& pod, summary::OverviewPodAggregate& out) { summary::addOverviewPod(out, pod); };
  auto path = kube::ResourcePath::core("pods").in(ns);
  auto r = co_await rows::async_list_pods_in_batches(c, ctx, std::move(path), std::move(add));
  if (!r) co_return std::move(r).error();
  summary::OverviewPodAggregate pods;
  for (const auto& batch : *r) summary::mergeOverviewPods(pods, batch);
  co_return pods;
}

// The overview's pod figures: those of every namespace from the read the
// page's pod list and the pod watch share.
asio::awaitable<Result<summary::OverviewPodAggregate>> async_pod_figures(Manager& manager, kube::Client& c,
                                                                         CallContext ctx, std::string context,
                                                                         std::string ns) {
  if (!ns.empty()) co_return co_await async_count_pods(c, std::move(ctx), std::move(ns));
  auto all = co_await manager.async_all_pods(std::move(ctx), std::move(context), AllPodReads::Reader::overview);
  if (!all) co_return std::move(all).error();
  co_return (*all)->figures;
}

// A refusal is part of an overview: the identity may not read that part.
// Any other failure of the nodes or pods means the cluster was not read.
bool unread_failure(const std::optional<Error>& e) { return !e || kube::is_forbidden(*e); }

// The last good overview again, saying when it was read and why it is not new.
OverviewPtr stale_copy(const OverviewPtr& cached, const Error& why) {
  auto copy = std::make_shared<summary::ClusterOverviewResult>(*cached);
  copy->stale = true;
  copy->cachedAt = kube::format_rfc3339_local(cached->readAt);
  copy->staleReason = why.text();
  return copy;
}

}  // namespace

// Each task writes only its own members of `data`; the record is read once
// all ten have ended. Each runs on a strand of its own, so the answers are
// read and decoded side by side.
asio::awaitable<Result<PodsReadPtr>> Manager::async_all_pods(CallContext ctx, std::string name,
                                                             AllPodReads::Reader who) {
  auto client = GetClientForContext(name);
  if (!client) co_return std::move(client).error();
  // One the pod watch starts goes through the watches' own client, so it
  // never waits behind the list screens' requests.
  auto api = client->client;
  if (who == AllPodReads::Reader::pod_watch) {
    auto watcher = GetWatcherClientForContext(client->context);
    if (!watcher) co_return std::move(watcher).error();
    api = std::move(*watcher);
  }
  AllPodReads::Read read = [api](CallContext bound) -> asio::awaitable<Result<PodsRead>> {
    std::string every;
    co_return co_await async_read_pods(*api, std::move(bound), std::move(every));
  };
  const auto sent = podVersions_.sent(client->context);
  co_return co_await allPods_.async_get(std::move(ctx), client->context, sent, who, std::move(read));
}

asio::awaitable<summary::OverviewData> Manager::fetchOverviewData(CallContext ctx, std::shared_ptr<kube::Client> client,
                                                                  std::string ns, std::string context) {
  summary::OverviewData data;
  kube::Client& c = *client;
  auto list_into = [&](std::optional<bj::value>& out, std::optional<Error>& err, kube::ResourcePath path,
                       const google::protobuf::MessageLite& message) -> Task {
    return [&out, &err, &c, &message, ctx, path = std::move(path)]() -> asio::awaitable<void> {
      kube::ListOptions all;
      auto r = co_await rows::async_list_built_in_value(c, ctx, path, message, all);
      if (r) {
        out = std::move(*r);
      } else {
        err = std::move(r).error();
      }
    };
  };
  using kube::ResourcePath;
  std::vector<Task> tasks = {
      [&]() -> asio::awaitable<void> {
        kube::ListOptions all;
        auto r = co_await rows::async_list_built_in_value(c, ctx, ResourcePath::core("nodes"),
                                                          kube::pb::Node::default_instance(), all);
        if (r) {
          data.nodeList = std::move(*r);
        } else {
          data.nodeErr = std::move(r).error();
        }
      },
      [&]() -> asio::awaitable<void> {
        auto r = co_await async_pod_figures(*this, c, ctx, context, ns);
        if (r) {
          data.pods = std::move(*r);
        } else {
          data.podErr = std::move(r).error();
        }
      },
      [&]() -> asio::awaitable<void> {
        const auto path = ResourcePath::core("events").in(ns);
        summary::WarningEventsTally tally;
        std::string warnings = "type=Warning";
        auto read = co_await async_tally_events(c, ctx, path, std::move(warnings), tally);
        // A server that will not take the selector gets the plain list, and
        // the warnings are picked out of it; a refusal of the list, or a
        // server that cannot be reached, would only say so again.
        if (!read && server_answered(read.error()) && !kube::is_forbidden(read.error()) &&
            !kube::is_unauthorized(read.error())) {
          tally = {};
          std::string any;
          read = co_await async_tally_events(c, ctx, path, std::move(any), tally);
        }
        if (read) {
          data.events = std::move(tally).take();
        } else {
          data.eventErr = std::move(read).error();
        }
      },
      [&]() -> asio::awaitable<void> {
        auto r = co_await c.async_get_raw(ctx.child(metrics_limit), std::string(metrics_path));
        if (r) data.metricsRaw = std::move(r->body);
      },
      list_into(data.depsList, data.depsErr, ResourcePath::of("apps", "v1", "deployments").in(ns),
                kube::pb::Deployment::default_instance()),
      list_into(data.stssList, data.stssErr, ResourcePath::of("apps", "v1", "statefulsets").in(ns),
                kube::pb::StatefulSet::default_instance()),
      list_into(data.dssList, data.dssErr, ResourcePath::of("apps", "v1", "daemonsets").in(ns),
                kube::pb::DaemonSet::default_instance()),
      list_into(data.rssList, data.rssErr, ResourcePath::of("apps", "v1", "replicasets").in(ns),
                kube::pb::ReplicaSet::default_instance()),
      list_into(data.jobsList, data.jobsErr, ResourcePath::of("batch", "v1", "jobs").in(ns),
                kube::pb::Job::default_instance()),
      list_into(data.cronJobsList, data.cronJobsErr, ResourcePath::of("batch", "v1", "cronjobs").in(ns),
                kube::pb::CronJob::default_instance()),
  };

  // A namespace's overview gives its nodes their own figures: the pods of
  // every namespace are counted beside the namespace's.
  if (!ns.empty()) {
    tasks.push_back([&]() -> asio::awaitable<void> {
      std::string every;
      auto r = co_await async_pod_figures(*this, c, ctx, context, std::move(every));
      if (r) {
        data.nodePods = std::move(*r);
      } else {
        data.nodePodsErr = std::move(r).error();
      }
    });
  }

  using Op = decltype(asio::co_spawn(executor_, std::declval<asio::awaitable<void>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(tasks.size());
  for (auto& task : tasks) ops.push_back(asio::co_spawn(asio::make_strand(executor_), task(), asio::deferred));
  // The tasks return no errors (they keep them in `data`); an exception
  // would be a fault of this code and is not expected.
  co_await asio::experimental::make_parallel_group(std::move(ops))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  co_return data;
}

asio::awaitable<Result<OverviewPtr>> Manager::fetchClusterOverviewRaw(CallContext ctx, std::string name, std::string ns,
                                                                      std::string key) {
  const auto& log = logging::plain();
  auto client = GetClientForContext(name);
  if (!client) {
    if (auto cached = overview_.cached(key)) {
      log.log("[overview] Using cached overview for '{}' due to client error: {}", key, client.error().text());
      co_return stale_copy(cached, client.error());
    }
    co_return std::move(client).error();
  }

  auto data = co_await fetchOverviewData(ctx, client->client, ns, client->context);
  // A server that answered the node list is reached: a pod list that did not
  // end in the limit (150,000 pods take seconds) leaves the pods unread.
  const bool pods_over_limit = !data.nodeErr && data.podErr && kube::is_deadline_exceeded(*data.podErr);
  if (!unread_failure(data.nodeErr)) {
    if (auto cached = overview_.cached(key)) {
      log.log("[overview] Node list failed, returning cached overview for '{}': {}", key, data.nodeErr->text());
      co_return stale_copy(cached, Error::wrap(*data.nodeErr, "failed to list nodes"));
    }
    co_return Error::wrap(*data.nodeErr, "failed to list nodes");
  }
  if (!pods_over_limit && !unread_failure(data.podErr)) {
    if (auto cached = overview_.cached(key)) {
      log.log("[overview] Pod list failed, returning cached overview for '{}': {}", key, data.podErr->text());
      co_return stale_copy(cached, Error::wrap(*data.podErr, "failed to list cluster pods"));
    }
    co_return Error::wrap(*data.podErr, "failed to list cluster pods");
  }

  auto result = std::make_shared<summary::ClusterOverviewResult>(summary::buildClusterOverviewResult(data, name, ns));
  const std::pair<const char*, const std::optional<Error>*> parts[] = {
      {"nodes", &data.nodeErr},       {"pods", &data.podErr},        {"events", &data.eventErr},
      {"deployments", &data.depsErr}, {"replicaSets", &data.rssErr}, {"statefulSets", &data.stssErr},
      {"daemonSets", &data.dssErr},   {"jobs", &data.jobsErr},       {"cronJobs", &data.cronJobsErr},
  };
  for (const auto& [part, err] : parts) {
    if (!*err) continue;
    if (kube::is_deadline_exceeded(**err) && !data.nodeErr) {
      result->unread.push_back(over_limit_part(part));
    } else {
      result->unread.push_back(unread_part(part, **err));
    }
  }
  // The nodes' own pod figures, when the nodes were read and the pods of
  // every namespace were not.
  if (data.nodeList && data.nodePodsErr) result->unread.push_back(unread_part("nodePods", *data.nodePodsErr));
  result->unreadFigures = summary::unreadFiguresOf(result->unread);
  result->readAt = std::chrono::system_clock::now();
  overview_.store(key, result);
  co_return result;
}

asio::awaitable<Result<OverviewPtr>> Manager::async_GetClusterOverview(CallContext ctx, std::string name,
                                                                       std::vector<std::string> namespaces) {
  std::string ns = effective_overview_namespace(namespaces);
  std::string key = overview_cache_key(name, ns);
  if (auto fresh = overview_.fresh(key)) co_return fresh;
  // The fetch runs under the first caller's context; waiters share its outcome.
  // (Named, not a temporary: GCC 12 destroys converted temporaries of a
  // coroutine call inside co_await twice.)
  OverviewCache::Fetch fetch = [this, ctx, name, ns, key]() { return fetchClusterOverviewRaw(ctx, name, ns, key); };
  co_return co_await overview_.async_single_flight(ctx, key, std::move(fetch));
}

void Manager::InvalidateOverviewCache(const std::string& name) { overview_.invalidate(name); }

}  // namespace lumavane::cluster
