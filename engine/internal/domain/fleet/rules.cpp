#include "domain/fleet/rules.hpp"

namespace lumavane::domain::fleet {

shared::HealthStatus HealthFor(const Overview& o) {
  const bool healthy =
      o.TotalNodes > 0 && o.ReadyNodes >= o.TotalNodes && o.FailedPods == 0 && o.DegradedWorkloadsByKind.Total() == 0;
  return healthy ? shared::health::healthy : shared::health::degraded;
}

Snapshot OfflineSnapshot(const shared::ClusterContext& context, TimePoint fetchedAt) {
  return Snapshot{context, shared::health::offline, "", {}, fetchedAt};
}

Snapshot HealthySnapshot(const shared::ClusterContext& context, const Overview& overview, TimePoint fetchedAt) {
  return Snapshot{context, HealthFor(overview), "", overview, fetchedAt};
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
    const auto& o = row.Overview;
    t.TotalNodes += o.TotalNodes;
    t.ReadyNodes += o.ReadyNodes;
    t.TotalPods += o.TotalPods;
    t.RunningPods += o.RunningPods;
    t.FailedPods += o.FailedPods;
    t.DegradedWorkloads += o.DegradedWorkloadsByKind.Total();
    t.WarningCount += o.WarningCount;
  }
  return t;
}

}  // namespace lumavane::domain::fleet
