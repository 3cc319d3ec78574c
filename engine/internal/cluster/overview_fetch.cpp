// The cluster overview: ten list requests at once, summarised, cached for a
// short time, with the last good overview as the fallback of a failing
// cluster.

#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>

#include "cluster/manager.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/batch.pb.h"
#include "kube/protobuf/json_form.hpp"
#include "logging/logger.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view metrics_path = "/apis/metrics.k8s.io/v1beta1/nodes";
constexpr auto metrics_limit = 3s;
constexpr std::int64_t event_limit = 100;

using Task = std::function<asio::awaitable<void>()>;

// A list answer kept as is; a failed list counts as none.
std::optional<bj::value> kept(Result<bj::value> r) {
  if (!r) return std::nullopt;
  return std::move(*r);
}

bool has_items(const std::optional<bj::value>& list) {
  const auto* obj = list ? list->if_object() : nullptr;
  const auto* items = obj ? obj->if_contains("items") : nullptr;
  return items && items->is_array() && !items->get_array().empty();
}

}  // namespace

// Each task writes only its own members of `data`; the record is read once
// all ten have ended. Each runs on a strand of its own, so the answers are
// read and decoded side by side.
asio::awaitable<summary::OverviewData> Manager::fetchOverviewData(CallContext ctx, std::shared_ptr<kube::Client> client,
                                                                  std::string ns) {
  summary::OverviewData data;
  kube::Client& c = *client;
  auto list_into = [&](std::optional<bj::value>& out, kube::ResourcePath path,
                       const google::protobuf::MessageLite& message) -> Task {
    return [&out, &c, &message, ctx, path = std::move(path)]() -> asio::awaitable<void> {
      kube::ListOptions all;
      out = kept(co_await rows::async_list_built_in_value(c, ctx, path, message, all));
    };
  };
  using kube::ResourcePath;
  std::array<Task, 10> tasks = {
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
        // Page by page and counted as read: a cluster of 150,000 pods sends
        // half a gigabyte, more than one request's bound allows. Batches are
        // counted on the decode threads and their counts added up in order.
        std::function<void(const kube::pb::Pod&, summary::OverviewPodAggregate&)> add =
            [](const kube::pb::Pod& pod, summary::OverviewPodAggregate& out) { summary::addOverviewPod(out, pod); };
        auto r = co_await rows::async_list_pods_in_batches(c, ctx, ResourcePath::core("pods").in(ns), std::move(add));
        if (!r) {
          data.podErr = std::move(r).error();
          co_return;
        }
        summary::OverviewPodAggregate pods;
        for (const auto& batch : *r) summary::mergeOverviewPods(pods, batch);
        data.pods = std::move(pods);
      },
      [&]() -> asio::awaitable<void> {
        kube::ListOptions warnings;
        warnings.field_selector = "type=Warning";
        warnings.limit = event_limit;
        const auto& event = kube::pb::Event::default_instance();
        data.eventList = kept(
            co_await rows::async_list_built_in_value(c, ctx, ResourcePath::core("events").in(ns), event, warnings));
        // A server that refuses the selector (or finds nothing) gets the
        // plain list; the warnings are picked out of it.
        if (!has_items(data.eventList)) {
          kube::ListOptions any;
          any.limit = event_limit;
          data.eventList =
              kept(co_await rows::async_list_built_in_value(c, ctx, ResourcePath::core("events").in(ns), event, any));
        }
      },
      [&]() -> asio::awaitable<void> {
        auto r = co_await c.async_get_raw(ctx.child(metrics_limit), std::string(metrics_path));
        if (r) data.metricsRaw = std::move(r->body);
      },
      list_into(data.depsList, ResourcePath::of("apps", "v1", "deployments").in(ns),
                kube::pb::Deployment::default_instance()),
      list_into(data.stssList, ResourcePath::of("apps", "v1", "statefulsets").in(ns),
                kube::pb::StatefulSet::default_instance()),
      list_into(data.dssList, ResourcePath::of("apps", "v1", "daemonsets").in(ns),
                kube::pb::DaemonSet::default_instance()),
      list_into(data.rssList, ResourcePath::of("apps", "v1", "replicasets").in(ns),
                kube::pb::ReplicaSet::default_instance()),
      list_into(data.jobsList, ResourcePath::of("batch", "v1", "jobs").in(ns), kube::pb::Job::default_instance()),
      list_into(data.cronJobsList, ResourcePath::of("batch", "v1", "cronjobs").in(ns),
                kube::pb::CronJob::default_instance()),
  };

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
      co_return cached;
    }
    co_return std::move(client).error();
  }

  auto data = co_await fetchOverviewData(ctx, client->client, ns);
  if (data.nodeErr) {
    if (auto cached = overview_.cached(key)) {
      log.log("[overview] Node list failed, returning cached overview for '{}': {}", key, data.nodeErr->text());
      co_return cached;
    }
    co_return Error::wrap(*data.nodeErr, "failed to list nodes");
  }
  if (data.podErr) {
    if (auto cached = overview_.cached(key)) {
      log.log("[overview] Pod list failed, returning cached overview for '{}': {}", key, data.podErr->text());
      co_return cached;
    }
    co_return Error::wrap(*data.podErr, "failed to list cluster pods");
  }

  OverviewPtr result =
      std::make_shared<const summary::ClusterOverviewResult>(summary::buildClusterOverviewResult(data, name, ns));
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
