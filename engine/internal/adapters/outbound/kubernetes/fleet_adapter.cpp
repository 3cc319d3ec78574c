/*
 * Gives the fleet module its context list, the overview figures of one cluster and a cluster's
 * UID, all through the manager. An overview read ends in one of three ways: figures, no value, or
 * an error, and a stale overview counts as an error. The figures are copied by a function that
 * needs no cluster, so they can be tested from a filled struct.
 */
#include "adapters/outbound/kubernetes/fleet_adapter.hpp"

#include <algorithm>

#include "cluster/manager.hpp"
#include "cluster/summary/overview_result.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace df = domain::fleet;

namespace {

// Filled by position: the order here must stay that of the fields in WorkloadBreakdown, or counts
// land on the wrong kind.
df::WorkloadBreakdown breakdownFromWorkloads(const cluster::summary::WorkloadsSummary& w) {
  return {w.deployments.degraded, w.replicaSets.degraded, w.statefulSets.degraded,
          w.daemonSets.degraded,  w.jobs.degraded,        w.cronJobs.degraded};
}

// A count of 17 with 10 events listed gives 17; a count of 0 with 3 listed gives 3.
int warningCount(const cluster::summary::ClusterOverviewResult& o) {
  return o.warningEventCount > 0 ? o.warningEventCount : static_cast<int>(o.warningEvents.size());
}

}  // namespace

df::Overview FleetOverviewOf(const cluster::summary::ClusterOverviewResult& o) {
  df::Overview f;
  f.TotalNodes = o.totalNodes;
  f.ReadyNodes = o.readyNodes;
  f.TotalPods = o.totalPods;
  f.RunningPods = o.runningPods;
  f.PendingPods = o.pendingPods;
  f.FailedPods = o.failedPods;
  f.UnhealthyPods = o.unhealthyPods;
  f.DegradedWorkloadsByKind = breakdownFromWorkloads(o.workloads);
  f.WarningCount = warningCount(o);
  f.TotalCPUCores = o.totalCpuCores;
  f.CPUPercent = o.cpuPercent;
  f.CPUUsagePercent = o.cpuUsagePercent;
  f.TotalMemoryGiB = o.totalMemoryGiB;
  f.MemoryPercent = o.memoryPercent;
  f.MemoryUsagePercent = o.memoryUsagePercent;
  f.HasMetrics = o.hasMetrics;
  // Only the name of each unread part goes on; its code and message are left behind.
  for (const auto& part : o.unread) f.Unread.push_back(part.name);
  return f;
}

asio::awaitable<Result<std::vector<shared::ClusterContext>>> FleetAdapter::async_ListContexts(CallContext) {
  auto listed = manager_->ListContexts();
  std::vector<shared::ClusterContext> contexts;
  contexts.reserve(listed.contexts.size());
  for (const auto& s : listed.contexts) {
    // The config path, which would come ninth, is not passed on here and keeps its default.
    contexts.push_back({s.name, s.cluster, s.server, "", "", s.isCurrent, s.provider, s.authType});
    contexts.back().ClusterIdentity = manager_->ClusterIdentity(s.name);
  }
  // Compares bytes, so "Zeta" sorts before "alpha"; entries of equal name keep the manager's
  // order.
  std::stable_sort(contexts.begin(), contexts.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  co_return contexts;
}

asio::awaitable<Result<std::optional<df::Overview>>> FleetAdapter::async_ReadOverview(CallContext ctx,
                                                                                      std::string contextName) {
  std::vector<std::string> whole_cluster;
  auto read = co_await manager_->async_GetClusterOverview(ctx, contextName, whole_cluster);
  if (!read) co_return std::move(read).error();
  // Success without a value: the manager had no overview to give, which is not reported as a
  // failure.
  if (!*read) co_return std::nullopt;
  // The last good overview of a cluster that cannot be read now tells
  // nothing of the cluster now: the row is offline, with the reason.
  if ((*read)->stale) co_return Error((*read)->staleReason);
  co_return FleetOverviewOf(**read);
}

asio::awaitable<Result<std::string>> FleetAdapter::async_ReadClusterUID(CallContext ctx, std::string contextName) {
  auto client = manager_->GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  // Kubernetes creates this namespace in each cluster and its UID does not change while it exists,
  // so it can tell one cluster from another.
  auto path = kube::ResourcePath::core("namespaces").named("kube-system");
  auto ns = co_await client->client->async_get(ctx, path);
  if (!ns) co_return std::move(ns).error();
  // Each level is tested for its type before the next is opened, so a body of another shape ends
  // in the error below and not in an exception.
  const auto* meta = ns->is_object() ? ns->get_object().if_contains("metadata") : nullptr;
  const auto* uid = meta && meta->is_object() ? meta->get_object().if_contains("uid") : nullptr;
  if (!uid || !uid->is_string() || uid->get_string().empty()) co_return Error("the kube-system namespace has no UID");
  co_return std::string(uid->get_string());
}

std::shared_ptr<FleetAdapter> NewFleetAdapter(cluster::Manager& manager) {
  return std::make_shared<FleetAdapter>(manager);
}

}  // namespace lumavane::kubernetes
