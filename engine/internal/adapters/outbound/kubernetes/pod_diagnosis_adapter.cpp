#include "adapters/outbound/kubernetes/pod_diagnosis_adapter.hpp"

#include <chrono>
#include <functional>
#include <map>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "adapters/outbound/kubernetes/context_client.hpp"
#include "adapters/outbound/kubernetes/pod_evidence.hpp"
#include "cluster/manager.hpp"
#include "cluster/workloads/pods.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace dd = domain::diagnosis;
namespace pe = pod_evidence;
using namespace std::chrono_literals;

namespace {

constexpr auto kMetricsLimit = 2s;
constexpr auto kOwnerLimit = 2s;

using Task = std::function<asio::awaitable<void>()>;

// Runs the tasks side by side on this coroutine's strand and returns when
// all have ended; a task that failed abruptly is rethrown.
asio::awaitable<void> async_all(std::vector<Task>& tasks) {
  if (tasks.empty()) co_return;
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(tasks.size());
  for (auto& task : tasks) ops.push_back(asio::co_spawn(ex, task(), asio::deferred));
  auto [order, faults] = co_await asio::experimental::make_parallel_group(std::move(ops))
                             .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  for (const auto& fault : faults)
    if (fault) std::rethrow_exception(fault);
}

dd::Event eventOf(const cluster::summary::PodEventItem& e) {
  return {e.context,
          e.type,
          e.reason,
          e.message,
          e.count,
          e.lastTimestamp,
          e.source,
          e.involvedObjectKind,
          e.involvedObjectName,
          e.involvedObjectNamespace,
          e.involvedObjectFieldPath};
}

struct LogOutcome {
  std::string excerpt, source, error;
};

asio::awaitable<LogOutcome> async_fetch_log(cluster::Manager& manager, CallContext ctx, std::string contextName,
                                            std::string ns, std::string pod, std::string container, bool previous) {
  cluster::workloads::PodLogsParams params;
  params.contextName = std::move(contextName);
  params.ns = std::move(ns);
  params.podName = std::move(pod);
  params.container = std::move(container);
  params.tailLines = static_cast<std::int64_t>(pe::kLogLines);
  params.previous = previous;
  auto read = co_await cluster::workloads::async_GetPodLogs(manager, ctx, std::move(params));
  if (!read) co_return LogOutcome{"", "", read.error().text()};
  auto excerpt = pe::trimLogExcerpt(read->logs);
  if (excerpt.empty()) co_return LogOutcome{};
  co_return LogOutcome{std::move(excerpt), previous ? "previous" : "current", ""};
}

}  // namespace

asio::awaitable<Result<std::optional<dd::Snapshot>>> PodDiagnosisAdapter::async_Collect(
    CallContext ctx, application::diagnosis::Params params) {
  const std::string contextName = params.ContextName.empty() ? manager_->GetCurrentContext() : params.ContextName;
  const std::string& ns = params.Namespace;
  const std::string& name = params.PodName;
  auto client = ClientForNamedContext(*manager_, params.ContextName);
  if (!client) co_return std::move(client).error();

  auto pod = co_await client->client->async_get(ctx, kube::ResourcePath::core("pods").in(ns).named(name));
  if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to get pod " + ns + "/" + name);

  dd::Snapshot snapshot;
  snapshot.ContextName = contextName;
  snapshot.Pod = pe::podOf(*pod);
  snapshot.Containers = pe::containersOf(*pod);

  // Events, usage and logs depend only on the pod; each keeps its own
  // outcome, and none of them fails the collection.
  std::map<std::string, pe::Usage> usage;
  std::vector<Task> tasks;
  tasks.push_back([&]() -> asio::awaitable<void> {
    auto events = co_await cluster::workloads::async_GetPodEvents(*manager_, ctx, contextName, ns, name);
    if (!events) co_return;
    for (const auto& e : events->events) snapshot.Events.push_back(eventOf(e));
  });
  tasks.push_back([&]() -> asio::awaitable<void> {
    auto ns_segment = kube::escape_path_segment(ns);
    auto pod_segment = kube::escape_path_segment(name);
    if (!ns_segment || !pod_segment) co_return;
    auto read = co_await client->client->async_get_raw(
        ctx.child(kMetricsLimit), "/apis/metrics.k8s.io/v1beta1/namespaces/" + *ns_segment + "/pods/" + *pod_segment);
    if (!read || !read->check()) co_return;
    usage = pe::usageOf(read->body);
  });
  if (snapshot.Pod.OwnerKind == "ReplicaSet" && !snapshot.Pod.OwnerName.empty()) {
    // A Deployment's pods name its ReplicaSet; the Deployment is what rolls.
    // Without it the ReplicaSet stays, and no rollout is offered.
    tasks.push_back([&]() -> asio::awaitable<void> {
      auto rs = co_await client->client->async_get(
          ctx.child(kOwnerLimit),
          kube::ResourcePath::of("apps", "v1", "replicasets").in(ns).named(snapshot.Pod.OwnerName));
      if (!rs) co_return;
      if (auto deployment = pe::deploymentOf(*rs); !deployment.empty()) {
        snapshot.Pod.WorkloadKind = "Deployment";
        snapshot.Pod.WorkloadName = std::move(deployment);
      }
    });
  }
  for (const auto& want : pe::logReads(snapshot.Containers)) {
    tasks.push_back([&, want]() -> asio::awaitable<void> {
      auto& c = snapshot.Containers[want.container];
      auto outcome = co_await async_fetch_log(*manager_, ctx, contextName, ns, name, c.Name, want.previous);
      // A previous instance that left nothing to read: the current one.
      if (want.previous && outcome.excerpt.empty())
        outcome = co_await async_fetch_log(*manager_, ctx, contextName, ns, name, c.Name, false);
      c.LogExcerpt = std::move(outcome.excerpt);
      c.LogSource = std::move(outcome.source);
      c.LogError = std::move(outcome.error);
    });
  }
  co_await async_all(tasks);

  pe::applyUsage(snapshot.Containers, usage);
  pe::markFailedProbes(snapshot.Containers, snapshot.Events, std::chrono::system_clock::now());
  snapshot.MetricsAvailable = !usage.empty();
  co_return snapshot;
}

std::shared_ptr<PodDiagnosisAdapter> NewPodDiagnosisAdapter(cluster::Manager& manager) {
  return std::make_shared<PodDiagnosisAdapter>(manager);
}

}  // namespace lumavane::kubernetes
