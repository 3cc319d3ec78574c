/*
 * Serves the "clusters.fleetOverview" call: a JSON row for each cluster context the service read,
 * followed by fleet totals. RegisterHandlers binds the method to a coroutine that awaits the
 * service's read and answers with either a mapped error or the converted result. The conversion
 * fills response structs whose members functions fix the wire names, their order and which empty
 * values are left out. The rows borrow their snapshots from the result, so the JSON has to be
 * built while that result is alive.
 */
#include "adapters/inbound/rpc/fleet/handlers.hpp"

#include <chrono>
#include <optional>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "adapters/inbound/rpc/utc_time.hpp"
#include "json/write.hpp"

namespace lumavane::rpc::fleet {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace df = domain::fleet;
using namespace std::chrono_literals;
using ServicePtr = std::shared_ptr<application::fleet::Service>;

namespace {

// Turns 0 into an empty optional, which omit_empty then drops from the row: 12 is sent as 12,
// while 0 sends no member. A reading of 0 and no reading therefore look the same here; hasMetrics
// is sent beside them in either case.
std::optional<int> unless_zero(int n) { return n == 0 ? std::nullopt : std::optional<int>(n); }

struct BreakdownResponse {
  df::WorkloadBreakdown b;
  template <class V>
  static void members(V& v, BreakdownResponse& r) {
    v("deployments", r.b.Deployments);
    v("replicaSets", r.b.ReplicaSets);
    v("statefulSets", r.b.StatefulSets);
    v("daemonSets", r.b.DaemonSets);
    v("jobs", r.b.Jobs);
    v("cronJobs", r.b.CronJobs);
  }
};

struct ClusterResponse {
  // Borrowed from the Result given to overviewToResponse and not owned. It is dereferenced without
  // a check, so it must be set and must outlive the serialization.
  const df::Snapshot* s;
  std::optional<int> cpuUsagePercent;
  std::optional<int> memoryUsagePercent;
  std::string fetchedAt;
  std::vector<std::string> sameCluster;
  bool countedInTotals = true;

  template <class V>
  static void members(V& v, ClusterResponse& r) {
    const auto& c = r.s->Context;
    const auto& o = r.s->Overview;
    v("contextName", c.Name);
    v("cluster", c.Cluster);
    v("server", c.Server);
    v("provider", c.Provider);
    v("authType", c.AuthType);
    v("isCurrent", c.IsCurrent);
    v("status", r.s->Status);
    v("error", r.s->Error, json::omit_empty);
    v("totalNodes", o.TotalNodes);
    v("readyNodes", o.ReadyNodes);
    v("totalPods", o.TotalPods);
    v("runningPods", o.RunningPods);
    v("pendingPods", o.PendingPods);
    v("failedPods", o.FailedPods);
    // Computed from the same per-kind counts sent in the next member, so sum and breakdown agree:
    // one degraded job and nothing else gives 1.
    v("degradedWorkloads", o.DegradedWorkloadsByKind.Total());
    v("degradedWorkloadsByKind", BreakdownResponse{o.DegradedWorkloadsByKind});
    v("warningCount", o.WarningCount);
    v("totalCpuCores", o.TotalCPUCores);
    v("cpuPercent", o.CPUPercent);
    v("cpuUsagePercent", r.cpuUsagePercent, json::omit_empty);
    v("totalMemoryGiB", o.TotalMemoryGiB);
    v("memoryPercent", o.MemoryPercent);
    v("memoryUsagePercent", r.memoryUsagePercent, json::omit_empty);
    v("hasMetrics", o.HasMetrics);
    v("unread", o.Unread, json::omit_empty);
    v("unhealthyPods", o.UnhealthyPods);
    v("sameClusterAs", r.sameCluster, json::omit_empty);
    v("clusterUid", r.s->ClusterUID, json::omit_empty);
    v("clusterMatch", r.s->MatchedBy, json::omit_empty);
    // Sent without omit_empty, so that false reaches the client explicitly.
    v("countedInTotals", r.countedInTotals);
    v("fetchedAt", r.fetchedAt);
  }
};

struct ReadFromResponse {
  df::ReadFrom r;
  template <class V>
  static void members(V& v, ReadFromResponse& r) {
    v("nodes", r.r.Nodes);
    v("pods", r.r.Pods);
    v("workloads", r.r.Workloads);
    v("events", r.r.Events);
  }
};

struct TotalsResponse {
  df::Totals t;
  template <class V>
  static void members(V& v, TotalsResponse& r) {
    v("total", r.t.Total);
    v("healthy", r.t.Healthy);
    v("degraded", r.t.Degraded);
    v("offline", r.t.Offline);
    v("totalNodes", r.t.TotalNodes);
    v("readyNodes", r.t.ReadyNodes);
    v("totalPods", r.t.TotalPods);
    v("runningPods", r.t.RunningPods);
    v("failedPods", r.t.FailedPods);
    v("degradedWorkloads", r.t.DegradedWorkloads);
    v("warningCount", r.t.WarningCount);
    v("clusters", r.t.Clusters);
    v("unhealthyPods", r.t.UnhealthyPods);
    v("readFrom", ReadFromResponse{r.t.ReadFrom});
  }
};

struct OverviewResponse {
  std::vector<ClusterResponse> clusters;
  TotalsResponse totals;
  std::string fetchedAt;
  template <class V>
  static void members(V& v, OverviewResponse& r) {
    v("clusters", r.clusters);
    v("totals", r.totals);
    v("fetchedAt", r.fetchedAt);
  }
};

bj::value overviewToResponse(const df::Result& result) {
  // Filled by position: clusters, totals, fetchedAt. A field added in the middle of the struct has
  // to be added here too.
  OverviewResponse r{{}, {result.Totals}, utc_rfc3339(result.FetchedAt)};
  r.clusters.reserve(result.Clusters.size());
  for (const auto& s : result.Clusters) {
    // The loop variable is a reference, so &s points into result.Clusters. Looping by value would
    // leave each row pointing at a dead copy.
    r.clusters.push_back({&s, unless_zero(s.Overview.CPUUsagePercent), unless_zero(s.Overview.MemoryUsagePercent),
                          utc_rfc3339(s.FetchedAt), s.SameCluster, s.CountedInTotals});
  }
  return json::to_value(r);
}

// Both parameters are taken by value, so the coroutine frame holds them across the suspension in
// async_Read.
asio::awaitable<ipc::HandlerReply> fleetOverview(ServicePtr service, CallContext ctx) {
  if (!service) {
    co_return ipc::HandlerReply::with_error(
        {std::string(ipc::codes::engine_unavailable), "Fleet service is not initialized"});
  }
  auto read = co_await service->async_Read(ctx);
  if (!read) {
    // The connection code is the fallback handed to MapError; the service's own error text follows
    // the fixed prefix.
    co_return ipc::HandlerReply::with_error(*MapError(read.error(), std::string(ipc::codes::connection_failed),
                                                      "Failed to get fleet overview: " + read.error().text()));
  }
  co_return ipc::HandlerReply::with_result(overviewToResponse(*read));
}

}  // namespace

// The lambda keeps its own shared pointer, so the service lives as long as the registered handler.
// A null service is registered as well, so the method exists and can answer with its error.
void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  // The params are not read.
  Register(server, "clusters.fleetOverview", 20s,
           [service](CallContext ctx, std::string) { return fleetOverview(service, std::move(ctx)); });
}

}  // namespace lumavane::rpc::fleet
