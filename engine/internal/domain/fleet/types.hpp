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

// One row of the fleet.
struct Snapshot {
  shared::ClusterContext Context;
  shared::HealthStatus Status;
  std::string Error;  // why the cluster is offline
  fleet::Overview Overview;
  TimePoint FetchedAt;
  // The other contexts that reach the same cluster, in the listed order.
  std::vector<std::string> SameCluster;
  // Whether this row's figures are the ones its cluster adds to the totals:
  // one row per cluster, the one that could read most.
  bool CountedInTotals = true;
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
  bool operator==(const Totals&) const = default;
};

struct Result {
  std::vector<Snapshot> Clusters;
  fleet::Totals Totals;
  TimePoint FetchedAt;
};

}  // namespace lumavane::domain::fleet
