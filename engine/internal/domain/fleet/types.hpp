#pragma once
// The fleet module's records: one cluster's figures, one row per context and
// the totals over all rows.

#include <chrono>
#include <string>
#include <vector>

#include "domain/shared/cluster_context.hpp"

namespace lumavane::domain::fleet {

using TimePoint = std::chrono::system_clock::time_point;

// Degraded controllers per kind.
struct WorkloadBreakdown {
  int Deployments = 0;
  int ReplicaSets = 0;
  int StatefulSets = 0;
  int DaemonSets = 0;
  int Jobs = 0;
  int CronJobs = 0;

  int Total() const { return Deployments + ReplicaSets + StatefulSets + DaemonSets + Jobs + CronJobs; }
  bool operator==(const WorkloadBreakdown&) const = default;
};

// One cluster's figures, as its overview gives them.
struct Overview {
  int TotalNodes = 0;
  int ReadyNodes = 0;
  int TotalPods = 0;
  int RunningPods = 0;
  int PendingPods = 0;
  int FailedPods = 0;
  // Pods the pod health rule calls failing, whatever their phase (a
  // running pod that crash-loops or has no ready container among them).
  int UnhealthyPods = 0;
  WorkloadBreakdown DegradedWorkloadsByKind;
  int WarningCount = 0;
  double TotalCPUCores = 0;
  int CPUPercent = 0;
  int CPUUsagePercent = 0;  // 0 without metrics
  double TotalMemoryGiB = 0;
  int MemoryPercent = 0;
  int MemoryUsagePercent = 0;  // 0 without metrics
  bool HasMetrics = false;
  // The overview's parts the identity may not read ("nodes", "pods", ...):
  // their figures above are not counts.
  std::vector<std::string> Unread;
  bool operator==(const Overview&) const = default;
};

// How a row was known to reach the cluster of the others of its group.
namespace match {
// The UID of the cluster's kube-system namespace, read through this context.
inline constexpr const char* namespace_uid = "namespaceUid";
// The API server address and certificate authority: the namespace could not be read.
inline constexpr const char* server = "server";
}  // namespace match

// One row of the fleet.
struct Snapshot {
  shared::ClusterContext Context;
  shared::HealthStatus Status;
  std::string Error;  // why the cluster is offline
  fleet::Overview Overview;
  TimePoint FetchedAt;
  // The UID of the cluster's kube-system namespace; "" when it could not be read.
  std::string ClusterUID;
  // The other contexts that reach the same cluster, in the listed order.
  std::vector<std::string> SameCluster;
  // A match:: value; "" for a context that names no API server.
  std::string MatchedBy;
  // Whether this row's figures are the ones its cluster adds to the totals:
  // one row per cluster, the one that could read most.
  bool CountedInTotals = true;
};

// Of the clusters a total counts, how many its figures were read from: an
// offline cluster and one whose identity may not read the part add zeros
// that are no counts.
struct ReadFrom {
  int Nodes = 0;
  int Pods = 0;
  int Workloads = 0;  // every controller kind read
  int Events = 0;
  bool operator==(const ReadFrom&) const = default;
};

struct Totals {
  int Total = 0;  // rows, one per context
  // Distinct clusters; the figures below count each of them once.
  int Clusters = 0;
  int Healthy = 0;
  int Degraded = 0;
  int Offline = 0;
  int TotalNodes = 0;
  int ReadyNodes = 0;
  int TotalPods = 0;
  int RunningPods = 0;
  int FailedPods = 0;
  int UnhealthyPods = 0;
  int DegradedWorkloads = 0;
  int WarningCount = 0;
  fleet::ReadFrom ReadFrom;
  bool operator==(const Totals&) const = default;
};

struct Result {
  std::vector<Snapshot> Clusters;
  fleet::Totals Totals;
  TimePoint FetchedAt;
};

}  // namespace lumavane::domain::fleet
