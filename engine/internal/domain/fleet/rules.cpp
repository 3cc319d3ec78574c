/*
 * Grades clusters from their overviews and sums a list of context rows without counting one
 * cluster twice. Rows are built as snapshots, then MarkSameClusters groups those that reach the
 * same cluster and flags one per group, and TotalsFor adds up the flagged ones. The marking must
 * therefore run before the totals, and again whenever the rows change.
 */
#include "domain/fleet/rules.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <tuple>

namespace lumavane::domain::fleet {

shared::HealthStatus HealthFor(const Overview& o) {
  // An overview with no nodes is degraded, since 0 of 0 ready nodes would otherwise pass. Warnings
  // don't affect the result.
  const bool healthy = o.TotalNodes > 0 && o.ReadyNodes >= o.TotalNodes && o.FailedPods == 0 && o.UnhealthyPods == 0 &&
                       o.DegradedWorkloadsByKind.Total() == 0;
  return healthy ? shared::health::healthy : shared::health::degraded;
}

Snapshot OfflineSnapshot(const shared::ClusterContext& context, TimePoint fetchedAt) {
  return Snapshot{context, shared::health::offline, "", {}, fetchedAt};
}

Snapshot HealthySnapshot(const shared::ClusterContext& context, const Overview& overview, TimePoint fetchedAt) {
  // Despite the name, the status may come out degraded; it follows the overview.
  return Snapshot{context, HealthFor(overview), "", overview, fetchedAt};
}

namespace {

// Larger reads more.
auto readingOf(const Snapshot& row) {
  // Tuples compare left to right: reachable beats offline, then fewer unread parts, then more
  // nodes and pods. A full reading of 3 objects beats one of 500 with a part unread. The size is
  // made signed before negation, as an unsigned value would wrap.
  const auto& o = row.Overview;
  return std::make_tuple(row.Status != shared::health::offline, -static_cast<long>(o.Unread.size()),
                         static_cast<long>(o.TotalNodes) + o.TotalPods);
}

// The group of each row: a UID is the cluster itself; an address stands in
// for it only where no UID was read, and then joins the first row of that
// address that read one.
std::string clusterKeyOf(const std::vector<Snapshot>& rows, std::size_t i) {
  const auto& row = rows[i];
  // The prefixes keep a UID, an address and a row index from ever colliding as keys.
  if (!row.ClusterUID.empty()) return "uid\n" + row.ClusterUID;
  const auto& address = row.Context.ClusterIdentity;
  // A context of unknown cluster is one of its own.
  if (address.empty()) return "own\n" + std::to_string(i);
  for (const auto& other : rows) {
    if (!other.ClusterUID.empty() && other.Context.ClusterIdentity == address) return "uid\n" + other.ClusterUID;
  }
  return "address\n" + address;
}

}  // namespace

void MarkSameClusters(std::vector<Snapshot>& rows) {
  std::map<std::string, std::vector<std::size_t>> clusters;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    clusters[clusterKeyOf(rows, i)].push_back(i);
    auto& row = rows[i];
    row.MatchedBy = !row.ClusterUID.empty()                ? match::namespace_uid
                    : !row.Context.ClusterIdentity.empty() ? match::server
                                                           : "";
  }
  for (const auto& [id, members] : clusters) {
    std::size_t best = members.front();
    for (auto i : members) {
      // Strictly greater, so the earliest row wins a tie.
      if (readingOf(rows[i]) > readingOf(rows[best])) best = i;
    }
    for (auto i : members) {
      auto& row = rows[i];
      row.CountedInTotals = i == best;
      // Cleared first, so marking the same rows again doesn't pile up names.
      row.SameCluster.clear();
      for (auto j : members) {
        if (j != i) row.SameCluster.push_back(rows[j].Context.Name);
      }
    }
  }
}

Totals TotalsFor(const std::vector<Snapshot>& rows) {
  Totals t;
  t.Total = static_cast<int>(rows.size());
  for (const auto& row : rows) {
    if (row.Status == shared::health::healthy) {
      ++t.Healthy;
    } else if (row.Status == shared::health::degraded) {
      ++t.Degraded;
    } else {
      ++t.Offline;
    }
    // Health counts above cover every row; the sums below take one row per cluster.
    if (!row.CountedInTotals) continue;
    ++t.Clusters;
    const auto& o = row.Overview;
    t.TotalNodes += o.TotalNodes;
    t.ReadyNodes += o.ReadyNodes;
    t.TotalPods += o.TotalPods;
    t.RunningPods += o.RunningPods;
    t.FailedPods += o.FailedPods;
    t.UnhealthyPods += o.UnhealthyPods;
    t.DegradedWorkloads += o.DegradedWorkloadsByKind.Total();
    t.WarningCount += o.WarningCount;
    // An offline row still counts as a cluster, but not as a source that was read.
    if (row.Status != shared::health::healthy && row.Status != shared::health::degraded) continue;
    // Yields 0 if any listed part is unread, so unread "jobs" alone excludes the cluster from the
    // workload count.
    const auto read = [&o](std::initializer_list<const char*> parts) {
      for (const char* part : parts) {
        if (std::find(o.Unread.begin(), o.Unread.end(), part) != o.Unread.end()) return 0;
      }
      return 1;
    };
    t.ReadFrom.Nodes += read({"nodes"});
    t.ReadFrom.Pods += read({"pods"});
    t.ReadFrom.Workloads += read({"deployments", "replicaSets", "statefulSets", "daemonSets", "jobs", "cronJobs"});
    t.ReadFrom.Events += read({"events"});
  }
  return t;
}

}  // namespace lumavane::domain::fleet
